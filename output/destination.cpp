// What is at an output's name: a regular file, a new name or a symlink,
// where a file is put in place, or something else (a FIFO, a device, a
// name of the process's own), which can only be written through.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "output/internal.h"
#include "output/output.h"

namespace output {

namespace internal {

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

}  // namespace internal

bool CheckWholeFileDestination(const std::string& path, std::string& error) {
    struct stat st;
    // A name that cannot be looked up is told by its folder, when the
    // temporary cannot be made there.
    if (lstat(path.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        error = PrintableName(path) + ": is a folder, in the way of the file";
        return false;
    }
    if (internal::WrittenDirectly(path)) {
        error = PrintableName(path) + ": not a regular file";
        return false;
    }
    return true;
}

}  // namespace output
