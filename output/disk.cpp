// The module's file operations on a POSIX system: new files, writing,
// syncing, putting a file in place by a rename or a link, identity, locks,
// staging folders, a random name.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "output/internal.h"

namespace output::internal {

namespace {

// An inode number is unique only within its device, so the two together identify a file.
FileId IdOf(const struct stat& st) {
    return FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

}  // namespace

// Looks at the name itself, so a symlink that leads nowhere still counts as existing. A failed
// lookup of whatever kind counts as not there.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IdAt(const std::string& path, FileId& id) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    id = IdOf(st);
    return true;
}

bool IdOfOpen(int fd, FileId& id) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    id = IdOf(st);
    return true;
}

// Fails with EEXIST where the name is taken, even by a dangling symlink. The caller owns the
// descriptor; why is set only when the result is negative.
int CreateNew(const std::string& path, int& why) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) why = errno;
    return fd;
}

void CloseFile(int fd) { close(fd); }

bool WriteAllFd(int fd, const void* data, std::size_t size, int& why) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, p + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno. Treating it as a full disk keeps the loop from
            // spinning for ever.
            why = n < 0 ? errno : ENOSPC;
            return false;
        }
        // A write may take less than asked: after 60 of 100 bytes the next one starts at p + 60
        // and asks for 40.
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Some file systems cannot sync a file or a folder (EINVAL): nothing more
// can be done there.
bool SyncFile(int fd, int& why) {
    if (fsync(fd) == 0 || errno == EINVAL) return true;
    why = errno;
    return false;
}

bool SyncFolder(const std::string& dir, int& why) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = errno;
        return false;
    }
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    // Read before close, which may change errno. On success the value is left over from elsewhere,
    // so why has a meaning only when the result is false.
    why = errno;
    close(fd);
    return ok;
}

// The data is synced before the file is closed, so success means it has reached the disk as far as
// the file system can tell. The umask still applies to mode; a caller that needs the exact
// permissions sets them afterwards, as CopyAside does.
bool WriteNew(const std::string& path, const void* data, std::size_t size, unsigned mode, int& why) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        why = errno;
        return false;
    }
    bool ok = WriteAllFd(fd, data, size, why) && SyncFile(fd, why);
    // An error from close is reported only if nothing failed earlier, so the first cause is the
    // one told.
    if (close(fd) != 0 && ok) {
        why = errno;
        ok = false;
    }
    // Reached only when this call created the file: a name already taken fails at open, and its
    // file is left alone.
    if (!ok) unlink(path.c_str());
    return ok;
}

// A file already gone counts as removed, so cleaning up twice does no harm.
bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool RemoveFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

std::string RandomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    // Does not wait for the system's random source. If that is not ready, the process id, a
    // counter and the time are mixed instead; the counter sets apart calls made within one second.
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
    // There are 62 letters, the closing null left out: byte 200 gives 200 % 62 = 14, the letter O.
    for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
    return s;
}

bool LockOwn(int fd, const std::string& path) {
    while (flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    // While this waited for the lock, the holder may have removed the folder or another may have
    // taken its name. The lock counts only if the path still leads to the very folder that is
    // open.
    FileId mine, there;
    return IdOfOpen(fd, mine) && IdAt(path, there) && mine == there;
}

bool Replace(const std::string& from, const std::string& to, int& why) {
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    why = errno;
    return false;
}

// Moves from to a name that must be free. Taken is kept apart from Failed so that the caller can
// word it differently; why is set only for Failed.
Claim PutIfFree(const std::string& from, const std::string& to, int& why) {
    // A hard link is made only where no file of that name is.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return Claim::Placed;
    }
    // Kept: looking whether the destination exists sets errno.
    const int linkError = errno;
    if (linkError == EEXIST || (NoLinks(linkError) && Exists(to))) return Claim::Taken;
    if (!NoLinks(linkError)) {
        why = linkError;
        return Claim::Failed;
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        why = errno;
        return Claim::Failed;
    }
    return Claim::Placed;
}

Claim PutUnderFreeName(const std::string& from, const std::string& to, int& why) {
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return Claim::Placed;
    }
    if (errno == EEXIST) return Claim::Taken;
    if (!NoLinks(errno)) {
        why = errno;
        return Claim::Failed;
    }
    // File systems without hard links: claim the name, then move the file
    // onto the empty one that holds it.
    int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (claim < 0) {
        if (errno == EEXIST) return Claim::Taken;
        why = errno;
        return Claim::Failed;
    }
    close(claim);
    if (rename(from.c_str(), to.c_str()) != 0) {
        why = errno;
        // Gives the claimed name back, so a failed move leaves no empty file behind.
        unlink(to.c_str());
        return Claim::Failed;
    }
    return Claim::Placed;
}

std::intptr_t HoldNewFolder(const std::string& dir, const std::string& prefix, std::string& path, int& why) {
    std::string pattern = Join(dir, prefix + "XXXXXX");
    if (!mkdtemp(pattern.data())) {
        why = errno;
        return -1;
    }
    // Set before the folder is locked: after a failure, an empty path means it was never made, a
    // filled one that it was made but could not be held.
    path = pattern;
    // The lock lives as long as this descriptor, so the caller keeps it open and ends it with
    // ReleaseFolder.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && LockOwn(fd, path)) return fd;
    why = errno;
    if (fd >= 0) close(fd);
    return -1;
}

void ReleaseFolder(std::intptr_t& handle) {
    if (handle >= 0) close(static_cast<int>(handle));
    // Marks the handle as released, so a second call does nothing.
    handle = -1;
}

}  // namespace output::internal
