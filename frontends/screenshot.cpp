/*
 * Finds the user's pictures folder and saves numbered files in it. TakeScreenshot runs the whole
 * path: PicturesFolder picks the folder, SaveScreenshot encodes the screen as a PNG, and
 * SaveNumbered writes the bytes to a temporary file and commits it under a free number. Failures
 * come back as text in error and end up in the SaveResult. Notes about an unusable user-dirs.dirs
 * travel separately, as the save can still succeed in the home folder.
 */
#include "frontends/screenshot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "native/files.h"
#include "native/paths.h"
#include "native/user_folders.h"
#include "output/output.h"
#include "pictures/capture.h"
#include "reading/regular_file.h"

namespace frontends {

namespace {

bool IsDirectory(const std::string& path) {
    return !path.empty() && native::LookAt(path).kind == native::Kind::Folder;
}

// The number NNNN of a name pillars-NNNN<suffix> (at least four digits),
// or -1.
long long PictureNumber(const char* name, std::string_view suffix) {
    static constexpr std::string_view Prefix = "pillars-";
    std::string_view text(name);
    // The length is checked first, so the substr calls stay in range. "pillars-0012.png" has 8 + 4
    // + 4 characters and gives 12; "pillars-12.png" is too short and gives -1.
    if (text.size() < Prefix.size() + 4 + suffix.size() || text.substr(0, Prefix.size()) != Prefix ||
        text.substr(text.size() - suffix.size()) != suffix)
        return -1;
    long long n = 0;
    for (char c : text.substr(Prefix.size(), text.size() - Prefix.size() - suffix.size())) {
        // Checked before the multiplication, so n stays near 10^12 at most and cannot overflow. A
        // name with a longer number counts as not ours.
        if (c < '0' || c > '9' || n > 100000000000LL) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

// Foreign names give -1 and never beat the starting 0, so an empty folder gives 1. Gaps are not
// filled: with 0001 and 0003 there, the next is 4.
long long NextPictureNumber(const std::string& folder, std::string_view suffix) {
    long long highest = 0;
    std::error_code ec;
    // The error_code overloads keep a folder that cannot be read from throwing. The scan then ends
    // with the highest number found so far.
    for (std::filesystem::directory_iterator it(native::FsPath(folder), ec), end; !ec && it != end; it.increment(ec))
        highest = std::max(highest, PictureNumber(native::PathString(it->path().filename()).c_str(), suffix));
    return highest + 1;
}

std::string PictureName(long long number, std::string_view suffix) {
    char name[32];
    // Four digits is a minimum: 7 gives 0007, 12345 keeps all five. Even a 19-digit number makes
    // 27 characters, which fit in name.
    std::snprintf(name, sizeof name, "pillars-%04lld", number);
    return name + std::string(suffix);
}

// A relative $HOME is passed over, as it would depend on the current folder. An empty result
// travels through PicturesFolder to SaveNumbered, which refuses it.
std::string HomeFolder(const EnvLookup& env) {
    const char* home = env("HOME");
    if (home && *home == '/') return home;
    return native::SystemFolder(native::UserFolder::Home).value_or("");
}

std::string HomeFolder() {
    return HomeFolder([](const char* name) { return static_cast<const char*>(std::getenv(name)); });
}

// A line that does not parse is skipped and leaves an earlier good assignment standing.
std::optional<std::string> PicturesDirFromUserDirs(std::string_view text, const std::string& home) {
    std::optional<std::string> found;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t i = line.find_first_not_of(" \t");
        static constexpr std::string_view Key = "XDG_PICTURES_DIR=";
        // The key must be followed directly by = and a double quote. Lines that start with # drop
        // out here too.
        if (i == std::string::npos || line.compare(i, Key.size(), Key) != 0) continue;
        i += Key.size();
        if (i >= line.size() || line[i] != '"') continue;
        // The quoted value, with the shell's backslash escapes.
        std::string value;
        bool closed = false;
        for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            // The character after a backslash is taken as it is, so \" does not end the value.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        if (!closed) continue;
        static constexpr std::string_view HomeVariable = "$HOME";
        // With home "/home/u", "$HOME/Pictures" becomes "/home/u/Pictures". "$HOMES/x" fails the
        // slash test and, not being absolute, is ignored.
        if (value.compare(0, HomeVariable.size(), HomeVariable) == 0 &&
            (value.size() == HomeVariable.size() || value[HomeVariable.size()] == '/')) {
            // Without a home, "$HOME/Pictures" would turn into "/Pictures" at the root.
            if (home.empty()) continue;
            found = home + value.substr(HomeVariable.size());
        } else if (!value.empty() && value[0] == '/') {
            found = value;
        }
    }
    return found;
}

std::string PicturesFolder(const EnvLookup& env, std::string* note) {
    const std::string home = HomeFolder(env);
    if (const char* dir = env("XDG_PICTURES_DIR"); dir && *dir == '/' && IsDirectory(dir)) return dir;
    std::string config;
    if (const char* xdgConfig = env("XDG_CONFIG_HOME"); xdgConfig && *xdgConfig == '/') config = xdgConfig;
    else if (!home.empty()) config = home + "/.config";
    // Reached with home empty as well, so this returns the empty string.
    if (config.empty()) return home;
    const std::string path = config + "/user-dirs.dirs";
    std::string text;
    reading::Refusal refusal;
    // A file that is read but names no existing folder falls through to home without a note, and
    // so does a missing file. Other refusals are told in note.
    if (reading::ReadRegularFile(path, MaxUserDirsSize, text, refusal)) {
        if (auto dir = PicturesDirFromUserDirs(text, home); dir && IsDirectory(*dir)) return *dir;
    } else if (refusal.kind != reading::Refusal::Missing && note) {
        *note += "pillars: " + output::PrintableName(path) + ": " + refusal.Reason(MaxUserDirsSize) +
                 "; its XDG_PICTURES_DIR is not used\n";
    }
    return home;
}

std::string PicturesFolder(std::string* note) {
    const EnvLookup env = [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
    // XDG_PICTURES_DIR where it is set; else where the system keeps the
    // user's pictures itself (Windows' Pictures folder); elsewhere the XDG
    // rules.
    if (const char* dir = env("XDG_PICTURES_DIR"); dir && native::IsAbsolute(dir) && IsDirectory(dir)) return dir;
    if (auto known = native::SystemFolder(native::UserFolder::Pictures); known && IsDirectory(*known)) return *known;
    return PicturesFolder(env, note);
}

// error is set wherever nothing is returned, by this function or by the TempFile call that failed.
std::optional<std::string> SaveNumbered(const std::vector<std::uint8_t>& bytes, std::string_view suffix,
                                        const std::string& folder, std::string_view what, std::string& error) {
    if (folder.empty()) {
        error = "no folder to save it in";
        return std::nullopt;
    }
    // The whole file goes into a hidden one first; only a complete one gets
    // its name, the first free one.
    const std::string dir = native::WithoutEndSeparator(folder);
    output::TempFile temp;
    if (!temp.Create(dir, error)) return std::nullopt;
    std::string why;
    if (!temp.Write(bytes.data(), bytes.size(), why)) {
        // A full disk, or a file past the limit on file sizes (EFBIG, as
        // pillars ignores SIGXFSZ): the temporary goes with temp.
        static constexpr std::string_view Said = "cannot write it: ";
        // Avoids saying it twice: "cannot write it: REASON" becomes "DIR: cannot write the
        // picture: REASON".
        if (why.compare(0, Said.size(), Said) == 0) why.erase(0, Said.size());
        error = output::PrintableName(dir) + ": cannot write the " + std::string(what) + ": " + why;
        return std::nullopt;
    }
    const std::string ending(suffix);
    // The scanned number is just where to start. Another program may take that name before the
    // commit, so CommitNew gets a function from number to name instead of one fixed name.
    return temp.CommitNew([&ending](long long n) { return PictureName(n, ending); }, NextPictureNumber(dir, ending),
                          error);
}

// Text mode is refused before anything is encoded or written.
std::optional<std::string> SaveScreenshot(const pc::Screen& screen, const std::string& folder, std::string& error) {
    if (!screen.graphics) {
        error = "the screen is in text mode";
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> png = pictures::EncodeScreenPng(screen, error);
    if (!png) return std::nullopt;
    return SaveNumbered(*png, ".png", folder, "picture", error);
}

SaveResult TakeScreenshot(const pc::Screen& screen) {
    SaveResult result{SaveResult::Screenshot, std::nullopt, {}};
    // The folder is worked out before SaveScreenshot runs, so notes may hold lines even when path
    // is set.
    result.path = SaveScreenshot(screen, PicturesFolder(&result.notes), result.reason);
    return result;
}

}  // namespace frontends
