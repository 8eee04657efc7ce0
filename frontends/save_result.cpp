/*
 * Turns a SaveResult into the words shown to the user. Whether path is set decides between success
 * and failure throughout, and reason is read only on failure. The short note shows the home folder
 * as ~, while the line for standard error keeps the path in full.
 */
#include "frontends/save_result.h"

#include "native/paths.h"
#include "native/program.h"
#include "output/output.h"

namespace frontends {

namespace {

const char* Noun(SaveResult::What what) { return what == SaveResult::Clip ? "clip" : "screenshot"; }

// The home folder without the slashes it may end in ("/" stays).
std::string Trimmed(std::string home) {
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

}  // namespace

std::string SavedMessage(const SaveResult& result) {
    const std::string noun = Noun(result.what);
    if (result.path) return result.notes + "pillars: " + noun + " saved as " + output::PrintableName(*result.path) + "\n";
    return result.notes + "pillars: cannot save the " + noun + ": " + result.reason + "\n";
}

std::string ShownUnderHome(const std::string& path, const std::string& home) {
    const std::string base = Trimmed(home);
    // An empty home or "/" shortens nothing. The match must also end at a slash: with home
    // "/home/u", "/home/u/Pictures" becomes "~/Pictures", but "/home/ub/x" stays as it is.
    if (base.size() > 1 && base[0] == '/' && path.compare(0, base.size(), base) == 0) {
        if (path.size() == base.size()) return "~";
        if (path[base.size()] == '/') return "~" + output::PrintableName(path.substr(base.size()));
    }
    return output::PrintableName(path);
}

std::chrono::milliseconds SavedNoteTime(const SaveResult& result) {
    return std::chrono::milliseconds(result.path ? 2000 : 6000);
}

std::string SavedNote(const SaveResult& result, const std::string& home) {
    if (!result.path) {
        const std::string what = result.what == SaveResult::Clip ? "Clip not saved" : "Screenshot not saved";
        if (result.reason.empty()) return what;
        // The reason is made of printable names already; only the home
        // folder at its start is shortened.
        const std::string base = Trimmed(home);
        std::string reason = result.reason;
        // A colon may end the folder here too, since SaveNumbered starts some reasons with the
        // folder: "/home/u: cannot write the picture: ..." becomes "~: cannot write the picture:
        // ...".
        if (base.size() > 1 && reason.compare(0, base.size(), base) == 0 &&
            (reason.size() == base.size() || reason[base.size()] == '/' || reason[base.size()] == ':'))
            reason = "~" + reason.substr(base.size());
        return what + ": " + reason;
    }
    const std::string& path = *result.path;
    const std::size_t slash = native::LastSeparator(path);
    // The name is cut from the raw path and made printable afterwards, so the separator is looked
    // for in the real path.
    const std::string name = output::PrintableName(slash == std::string::npos ? path : path.substr(slash + 1));
    if (slash == std::string::npos) return "Saved " + name;
    return "Saved " + name + " in " + ShownUnderHome(native::FolderOf(path), home);
}

}  // namespace frontends
