// Paths on a POSIX system: the folder and name parts, joining them, the
// reason for an error number, and what a stream's name stands for.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "output/internal.h"
#include "output/output.h"

namespace output {

std::string DirName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace internal {

std::string Reason(int error) { return std::strerror(error); }

std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir == "." ? name : dir + (dir.back() == '/' ? "" : "/") + name;
}

bool BackslashSeparates() { return false; }

// Anything but a regular file, a new name or a symlink to one of those; and
// a name in /dev or /proc (/dev/stdout redirected to a file), which is the
// process's own and cannot be replaced.
bool WrittenDirectly(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno != ENOENT;
    if (S_ISREG(st.st_mode)) return false;
    if (!S_ISLNK(st.st_mode)) return true;
    if (stat(path.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) return true;
    char resolved[PATH_MAX];
    if (!realpath(DirName(path).c_str(), resolved)) return true;
    const std::string folder = resolved;
    for (const char* system : {"/dev", "/proc"}) {
        const std::size_t n = std::strlen(system);
        if (folder.compare(0, n, system) == 0 && (folder.size() == n || folder[n] == '/')) return true;
    }
    return false;
}

bool FromCurrentFolder(const std::string& path, std::string& absolute, int& why) {
    if (path.empty() || path[0] == '/') {
        absolute = path;
        return true;
    }
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        why = errno;
        return false;
    }
    absolute = Join(cwd, path);
    return true;
}

std::string DestinationKey(const std::string& path) {
    const std::string dir = DirName(path);
    char resolved[PATH_MAX];
    return (realpath(dir.c_str(), resolved) ? std::string(resolved) : dir) + "/" + BaseName(path);
}

}  // namespace internal

}  // namespace output
