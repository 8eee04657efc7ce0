/*
 * Works on Windows paths as UTF-8 text, without looking at the disk. Both slashes count as
 * separators when a path is read, while a backslash is the one put in when parts are joined. Text
 * passes through UTF-16 on its way to and from std::filesystem::path, so names outside the ANSI
 * code page survive.
 */
#include "native/paths.h"

#include "native/windows/wide.h"

namespace native {

std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(Wide(path)); }

std::string PathString(const std::filesystem::path& path) { return Utf8(path.native()); }

char Separator() { return '\\'; }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    return IsSeparator(dir.back()) ? dir + name : dir + Separator() + name;
}

std::string WithoutEndSeparator(const std::string& folder) {
    // A root keeps its separator, because "C:" alone means the drive's current folder: "C:\" comes
    // back whole, "C:\a\" as "C:\a".
    const bool root = folder.size() == 1 || (folder.size() == 3 && folder[1] == ':' && IsSeparator(folder[2]));
    return !root && !folder.empty() && IsSeparator(folder.back()) ? folder.substr(0, folder.size() - 1) : folder;
}

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

bool IsAbsolute(const std::string& path) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;  // \\server\share, \\?\...
    const bool drive = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // "C:a" and "\a" are not absolute, as both still depend on a current folder or drive.
    return drive && path[1] == ':' && IsSeparator(path[2]);
}

char ListSeparator() { return ';'; }

std::string ShellQuoted(const std::string&, const std::string& shown) {
    // cmd takes a word in double quotes whole; a name on Windows holds no
    // double quote, nor a control character.
    if (!shown.empty() && shown.find_first_of(" \t&|<>^()%!,;=\"") == std::string::npos) return shown;
    return "\"" + shown + "\"";
}

}  // namespace native
