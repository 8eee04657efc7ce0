// What became of a screenshot (F12) or a clip (F11), and the words that
// tell the user: one line for standard error, one short note for the
// picture or the terminal's status row. Both desktop front ends say it
// with these.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace frontends {

struct SaveResult {
    enum What { Screenshot, Clip };
    What what = Screenshot;
    std::optional<std::string> path;  // the new file's path, when it was saved
    std::string reason;               // why it was not
    std::string notes{};              // lines told before, on the way (a user-dirs.dirs not used)
};

// The notes, then "pillars: screenshot saved as PATH" (the path as
// output::PrintableName shows names), or "pillars: cannot save the
// screenshot: REASON"; "clip" for a clip. Ends in a line feed.
std::string SavedMessage(const SaveResult& result);

// "Saved NAME in FOLDER" (the file's name, then its folder with the home
// folder shown as ~: "Saved pillars-0003.png in ~/Pictures"; without a
// folder, "Saved NAME"), or "Screenshot not saved: REASON" ("Clip not
// saved: ..."), a reason that starts with the home folder showing it as ~
// too. One line.
std::string SavedNote(const SaveResult& result, const std::string& home);

// How long the note stays: two seconds for a file saved, longer for the
// reason it was not.
std::chrono::milliseconds SavedNoteTime(const SaveResult& result);

// The user's home folder as notes show it: "~" for home itself, "~/x" for
// a path under it, else the path as it is (printable).
std::string ShownUnderHome(const std::string& path, const std::string& home);

}  // namespace frontends
