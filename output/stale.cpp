// Putting back what a killed run left in a folder: staging folders undone
// from their plans, temporaries removed (POSIX).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "output/internal.h"
#include "output/output.h"

namespace output {

using namespace internal;

namespace {

// An inode number is unique only within its file system, so the device must match too.
bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Matches the prefix followed by exactly six more characters: with a prefix of 5, only names of
// 11. A longer or shorter name that merely starts alike is left alone.
bool HasPrefix(const char* name, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    return std::strncmp(name, prefix, n) == 0 && std::strlen(name) == n + 6;
}

bool ReadSmall(int dirfd, const char* name, std::string& text) {
    // O_NONBLOCK keeps a FIFO under this name from blocking the open; O_NOFOLLOW refuses a
    // symbolic link.
    int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 1 << 20) {
        close(fd);
        return false;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    // Zero is the end of the file, -1 a read error: a plan read only in part is reported as false
    // and never decoded.
    return n == 0;
}

// Undoes a killed run's commit in folder dir from its staging folder: every
// destination that holds the new file gets its old file back (or is
// removed if there was none); then the staging folder goes.
void Recover(const std::string& dir, int dirfd, const char* stagingName) {
    int staging = openat(dirfd, stagingName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (staging < 0) return;
    // The lock is tried without waiting and then kept until staging is closed at the end, so two
    // cleaning runs cannot undo the same folder at once.
    if (flock(staging, LOCK_EX | LOCK_NB) != 0) {
        close(staging);  // a running program's
        return;
    }
    std::string plan;
    if (ReadSmall(staging, PlanName, plan)) {
        for (const PlanEntry& e : DecodePlan(plan)) {
            struct stat st;
            if (fstatat(dirfd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // A rename keeps the inode, so the identity in the plan tells whether the new file
            // arrived under this name. It also makes a second pass harmless: a name that has its
            // old file back no longer matches.
            if (st.st_dev != e.device || st.st_ino != e.inode) continue;  // still the old file
            std::string backup = e.name + BackupSuffix;
            if (e.existed) renameat(staging, backup.c_str(), dirfd, e.name.c_str());
            else unlinkat(dirfd, e.name.c_str(), 0);
        }
        // The plan is removed only after the sync, so a run killed before that leaves it for the
        // next one to read.
        int why = 0;
        SyncFolder(dir, why);
        unlinkat(staging, PlanName, 0);
    }
    // closedir closes the descriptor it was given; the duplicate keeps staging open, and locked,
    // for the calls below.
    if (DIR* listing = fdopendir(dup(staging))) {
        while (const dirent* entry = readdir(listing))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlinkat(staging, entry->d_name, 0);
        closedir(listing);
    }
    unlinkat(dirfd, stagingName, AT_REMOVEDIR);
    close(staging);
}

}  // namespace

// Names are collected first and acted on afterwards, so the folder does not change while it is
// being listed.
void CleanStale(const std::string& dir) {
    int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return;
    std::vector<std::string> staging, temps;
    if (DIR* listing = fdopendir(dup(dirfd))) {
        while (const dirent* entry = readdir(listing)) {
            if (HasPrefix(entry->d_name, StagingPrefix)) staging.push_back(entry->d_name);
            else if (HasPrefix(entry->d_name, TempPrefix)) temps.push_back(entry->d_name);
        }
        closedir(listing);
    }
    const uid_t me = geteuid();
    for (const std::string& name : staging) {
        struct stat st;
        if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == me)
            Recover(dir, dirfd, name.c_str());
    }
    for (const std::string& name : temps) {
        int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st, there;
        // Getting the lock shows that no running program holds it. The name is then looked up
        // again, because it may have passed to another file since the open; only the file that was
        // locked is removed.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(dirfd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(st, there))
            unlinkat(dirfd, name.c_str(), 0);
        close(fd);
    }
    close(dirfd);
}

}  // namespace output
