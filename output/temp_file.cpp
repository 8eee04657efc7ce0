// TempFile: a file written under a temporary name beside its destination,
// then put in place by a rename (or a link, which never replaces a file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "output/internal.h"
#include "output/output.h"

namespace output {

using namespace internal;

namespace {

// Puts the file at temp in place at destination; false with the message
// in error. With Existing::Keep a file already there is never replaced.
bool Place(const std::string& temp, const std::string& destination, Existing existing, const std::string& shown,
           std::string& error) {
    if (existing == Existing::Replace) {
        if (rename(temp.c_str(), destination.c_str()) == 0) return true;
        error = shown + ": cannot put it in place: " + Reason(errno);
        return false;
    }
    if (link(temp.c_str(), destination.c_str()) == 0) {
        unlink(temp.c_str());
        return true;
    }
    const int linkError = errno;
    if (linkError == EEXIST || (NoLinks(linkError) && Exists(destination))) {
        error = shown + ": exists already";
        return false;
    }
    if (!NoLinks(linkError) || rename(temp.c_str(), destination.c_str()) != 0) {
        error = shown + ": cannot put it in place: " + Reason(NoLinks(linkError) ? errno : linkError);
        return false;
    }
    return true;
}

// What became of an attempt to put a file under one of CommitNew's names.
enum class Claim { Placed, Taken, Failed };

// File systems without hard links: claim the name, then move the file onto
// the empty one that holds it.
Claim MoveOntoClaim(const std::string& temp, const std::string& path, std::string& error) {
    int claim = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (claim < 0) {
        if (errno == EEXIST) return Claim::Taken;
        error = PrintableName(path) + ": " + Reason(errno);
        return Claim::Failed;
    }
    close(claim);
    if (rename(temp.c_str(), path.c_str()) != 0) {
        error = PrintableName(path) + ": " + Reason(errno);
        unlink(path.c_str());
        return Claim::Failed;
    }
    return Claim::Placed;
}

// Puts the file at temp at path if no file has that name there.
Claim PlaceNew(const std::string& temp, const std::string& path, std::string& error) {
    // A hard link is made only where no file of that name is.
    if (link(temp.c_str(), path.c_str()) == 0) {
        unlink(temp.c_str());
        return Claim::Placed;
    }
    if (errno == EEXIST) return Claim::Taken;
    if (!NoLinks(errno)) {
        error = PrintableName(path) + ": " + Reason(errno);
        return Claim::Failed;
    }
    return MoveOntoClaim(temp, path, error);
}

// After a file is put in place in dir: the folder synced, so that the new
// name survives a power cut.
bool SyncedIn(const std::string& dir, const std::string& shown, std::string& error) {
    int sync = 0;
    if (SyncFolder(dir, sync)) return true;
    error = shown + ": written, but its folder could not be synced: " + Reason(sync);
    return false;
}

}  // namespace

bool TempFile::Create(const std::string& folder, std::string& error) {
    Discard();
    CleanStale(folder);
    folder_ = folder;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = Join(folder, std::string(TempPrefix) + RandomSuffix());
        SignalsHeld held;
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = PrintableName(folder) + ": cannot write there: " + Reason(errno);
            return false;
        }
        path_ = path;
        fd_ = fd;
        registration_ = Register(path, false);
        if (LockOwn(fd, path)) return true;
        Discard();
    }
    error = PrintableName(folder) + ": cannot write there: no free temporary name";
    return false;
}

bool TempFile::Write(const void* data, std::size_t size, std::string& error) {
    int why = 0;
    if (fd_ >= 0 && WriteAllFd(fd_, data, size, why)) return true;
    error = "cannot write it: " + Reason(fd_ < 0 ? EBADF : why);
    return false;
}

bool TempFile::Sync(std::string& error) {
    struct stat mine, there;
    if (fd_ < 0) {
        error = "cannot write it: " + Reason(EBADF);
        return false;
    }
    if (fsync(fd_) != 0 && errno != EINVAL) {
        error = "cannot write it: " + Reason(errno);
        return false;
    }
    // A writer that took the path must have written this very file.
    if (fstat(fd_, &mine) != 0 || lstat(path_.c_str(), &there) != 0 || !SameFile(mine, there)) {
        error = "cannot write it: its temporary file was replaced";
        return false;
    }
    return true;
}

bool TempFile::Synced(const std::string& shown, std::string& error) {
    std::string why;
    if (Sync(why)) return true;
    error = shown + ": " + why;
    Discard();
    return false;
}

bool TempFile::Commit(const std::string& destination, Existing existing, std::string& error) {
    const std::string shown = PrintableName(destination);
    if (!Synced(shown, error)) return false;
    Step("written");
    if (!Place(path_, destination, existing, shown, error)) {
        Discard();
        return false;
    }
    Release();
    return SyncedIn(DirName(destination), shown, error);
}

std::optional<std::string> TempFile::CommitNew(const std::function<std::string(long long)>& name, long long first,
                                               std::string& error) {
    if (!Synced(PrintableName(folder_), error)) return std::nullopt;
    long long number = first;
    for (int attempt = 0; attempt < 1000; ++attempt, ++number) {
        std::string path = Join(folder_, name(number));
        const Claim claim = PlaceNew(path_, path, error);
        if (claim == Claim::Taken) continue;
        if (claim == Claim::Failed) {
            Discard();
            return std::nullopt;
        }
        Release();
        if (!SyncedIn(folder_, PrintableName(path), error)) return std::nullopt;
        return path;
    }
    Discard();
    error = PrintableName(folder_) + ": no free name";
    return std::nullopt;
}

void TempFile::Release() {
    close(fd_);
    fd_ = -1;
    Unregister(registration_);
    path_.clear();
}

void TempFile::Discard() {
    if (!path_.empty()) {
        struct stat mine, there;
        // Only the file it made: not one that took its name since.
        if (fd_ < 0 || (fstat(fd_, &mine) == 0 && lstat(path_.c_str(), &there) == 0 && SameFile(mine, there)))
            unlink(path_.c_str());
    }
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    Unregister(registration_);
    path_.clear();
}

TempFile::~TempFile() { Discard(); }

}  // namespace output
