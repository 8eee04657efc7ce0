// TempFile: a file written under a temporary name beside its destination,
// then put in place by a rename (or, where nothing may be replaced, a way
// that never replaces a file).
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
    int why = 0;
    if (existing == Existing::Replace) {
        if (Replace(temp, destination, why)) return true;
        error = shown + ": cannot put it in place: " + Reason(why);
        return false;
    }
    switch (PutIfFree(temp, destination, why)) {
        case Claim::Placed: return true;
        case Claim::Taken: error = shown + ": exists already"; return false;
        case Claim::Failed: break;
    }
    error = shown + ": cannot put it in place: " + Reason(why);
    return false;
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
        int why = 0;
        int fd = CreateNew(path, why);
        if (fd < 0) {
            if (why == EEXIST) continue;
            error = PrintableName(folder) + ": cannot write there: " + Reason(why);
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
    if (fd_ < 0) {
        error = "cannot write it: " + Reason(EBADF);
        return false;
    }
    int why = 0;
    if (!SyncFile(fd_, why)) {
        error = "cannot write it: " + Reason(why);
        return false;
    }
    // A writer that took the path must have written this very file.
    FileId mine, there;
    if (!IdOfOpen(fd_, mine) || !IdAt(path_, there) || !(mine == there)) {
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
        int why = 0;
        const Claim claim = PutUnderFreeName(path_, path, why);
        if (claim == Claim::Taken) continue;
        if (claim == Claim::Failed) {
            error = PrintableName(path) + ": " + Reason(why);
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
    CloseFile(fd_);
    fd_ = -1;
    Unregister(registration_);
    path_.clear();
}

void TempFile::Discard() {
    if (!path_.empty()) {
        // Only the file it made: not one that took its name since.
        FileId mine, there;
        if (fd_ < 0 || (IdOfOpen(fd_, mine) && IdAt(path_, there) && mine == there)) RemoveFile(path_);
    }
    if (fd_ >= 0) CloseFile(fd_);
    fd_ = -1;
    Unregister(registration_);
    path_.clear();
}

TempFile::~TempFile() { Discard(); }

}  // namespace output
