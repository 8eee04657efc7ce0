#include "native/paths.h"

namespace native {

std::filesystem::path FsPath(const std::string& path) { return std::filesystem::path(path); }

std::string PathString(const std::filesystem::path& path) { return path.string(); }

char Separator() { return '/'; }

bool IsSeparator(char c) { return c == '/'; }

std::string JoinPath(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    return IsSeparator(dir.back()) ? dir + name : dir + Separator() + name;
}

std::string WithoutEndSeparator(const std::string& folder) {
    return folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
}

std::size_t LastSeparator(std::string_view path) { return path.find_last_of('/'); }

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

char ListSeparator() { return ':'; }

// In '...'; with control characters (or bytes that are no UTF-8) in
// $'...', as shown escapes them, so that the command can be copied and the
// line sends the terminal nothing it acts on.
std::string ShellQuoted(const std::string& text, const std::string& shown) {
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
                             std::string::npos)
        return text;
    if (shown != text) {
        std::string quoted = "$'";
        for (char c : shown) quoted += c == '\'' ? std::string("\\'") : std::string(1, c);
        return quoted + "'";
    }
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace native
