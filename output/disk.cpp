// Small file operations the parts share: writing a whole new file, syncing
// a folder, locking a file of this run's own, a random name.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "output/internal.h"

namespace output::internal {
// A link is how a file is put in place without replacing one that is
// there; some file systems have no links, and fs.protected_hardlinks
// refuses links to other users' files.
bool NoLinks(int error) {
    return error == EPERM || error == EXDEV || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Syncs a folder, so that a rename in it survives a power cut. Some file
// systems cannot sync a folder (EINVAL): nothing more can be done there.
bool SyncFolder(const std::string& dir, int& why) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = errno;
        return false;
    }
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    why = errno;
    close(fd);
    return ok;
}

bool WriteAllFd(int fd, const void* data, std::size_t size, int& why) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file in full, synced; false with the reason in why (and nothing
// left at path).
bool WriteNew(const std::string& path, const void* data, std::size_t size, mode_t mode, int& why) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        why = errno;
        return false;
    }
    bool ok = WriteAllFd(fd, data, size, why);
    if (ok && fsync(fd) != 0 && errno != EINVAL) {
        why = errno;
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        why = errno;
        ok = false;
    }
    if (!ok) unlink(path.c_str());
    return ok;
}

std::string RandomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static std::atomic<unsigned> counter{0};
        unsigned long long v = static_cast<unsigned long long>(getpid()) * 2654435761u + counter++ * 40503u +
                               static_cast<unsigned long long>(time(nullptr));
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
    return s;
}

// Locks fd (a temporary or a staging folder, held while a program works on
// it) and makes sure path still names it: another run's CleanStale may have
// taken it between its creation and the lock.
bool LockOwn(int fd, const std::string& path) {
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    struct stat mine, there;
    return fstat(fd, &mine) == 0 && lstat(path.c_str(), &there) == 0 && SameFile(mine, there);
}

}  // namespace output::internal
