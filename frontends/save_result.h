// What became of a screenshot (F12) or a clip (F11), and the words that
// tell the user: one line for standard error, one short note for the
// picture or the terminal's status row. Both desktop front ends say it
// with these.
#pragma once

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

// "Saved NAME" (the file's name without its folder), or "Screenshot not
// saved" ("Clip not saved").
std::string SavedNote(const SaveResult& result);

}  // namespace frontends
