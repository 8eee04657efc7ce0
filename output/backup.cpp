// Keeping an old file aside before it is replaced, to put back if the
// replacing fails (POSIX).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "output/internal.h"
#include "output/output.h"

namespace output::internal {

namespace {

// The symlink at from made again at to.
bool CopySymlink(const std::string& from, const std::string& to, int& why) {
    char target[PATH_MAX];
    ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
    if (n < 0) {
        why = errno;
        return false;
    }
    target[n] = '\0';
    if (symlink(target, to.c_str()) != 0) {
        why = errno;
        return false;
    }
    return true;
}

// The whole of the regular file at path.
bool ReadAll(const std::string& path, std::vector<std::uint8_t>& bytes, int& why) {
    int in = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        why = errno;
        return false;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = read(in, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = errno;
            close(in);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(in);
    return true;
}

// A copy of the old file to put back on failure, where it cannot be
// linked: a symlink as a symlink, a regular file byte for byte with its
// permissions.
bool CopyAside(const std::string& from, const std::string& to, int& why) {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
        why = errno;
        return false;
    }
    if (S_ISLNK(st.st_mode)) return CopySymlink(from, to, why);
    if (!S_ISREG(st.st_mode)) {
        why = EINVAL;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadAll(from, bytes, why)) return false;
    if (!WriteNew(to, bytes.data(), bytes.size(), st.st_mode & 07777, why)) return false;
    chmod(to.c_str(), st.st_mode & 07777);
    return true;
}

}  // namespace

bool KeepAside(const std::string& from, const std::string& to, int& why) {
    if (link(from.c_str(), to.c_str()) == 0) return true;
    if (!NoLinks(errno)) {
        why = errno;
        return false;
    }
    why = 0;
    if (CopyAside(from, to, why)) return true;
    if (why == 0) why = errno;
    return false;
}

// A folder with the sticky bit (/tmp) lets only a file's owner, or the
// folder's, replace the file by a rename.
bool MayReplace(const std::string& path, int& why) {
    struct stat file, dir;
    if (lstat(path.c_str(), &file) != 0) return true;
    if (stat(DirName(path).c_str(), &dir) != 0) {
        why = errno;
        return false;
    }
    const uid_t me = geteuid();
    if ((dir.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && dir.st_uid != me) {
        why = EPERM;
        return false;
    }
    return true;
}

}  // namespace output::internal
