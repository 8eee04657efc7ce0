/*
 * Rebuilds a path from left to right, keeping parts that exist as written and searching the folder
 * for another case of the others. Each lookup uses the path corrected so far, so a folder's real
 * spelling is settled before its contents are searched.
 */
#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <optional>

namespace pc {

namespace {

bool There(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as there.
    return lstat(path.c_str(), &st) == 0;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWithoutCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return i == a.size() && !b[i];
}

// The entry of folder whose name is part in another case; of several, the
// first in byte order.
std::optional<std::string> InAnotherCase(const std::string& folder, const std::string& part) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    // readdir gives no fixed order, so the smallest match is kept.
    while (const dirent* entry = readdir(dir))
        if (SameWithoutCase(part, entry->d_name) && (!found || *found > entry->d_name)) found = entry->d_name;
    closedir(dir);
    return found;
}

}  // namespace

std::string DosPath(const std::string& name) {
    if (name.empty() || There(name)) return name;
    std::string path = name[0] == '/' ? "/" : "";
    bool found = true;
    // For "/Data/x" at goes 1, 6, 8 and stops past the size of 7; a trailing slash gives one last
    // empty part.
    for (std::size_t at = path.size(); at <= name.size();) {
        std::size_t end = name.find('/', at);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(at, end - at);
        if (found && !part.empty() && part != "." && part != ".." && !There(path + part)) {
            std::optional<std::string> other = InAnotherCase(path.empty() ? "." : path, part);
            if (other) part = *other;
            else found = false;
        }
        path += part;
        if (end < name.size()) path += '/';
        at = end + 1;
    }
    return path;
}

}  // namespace pc
