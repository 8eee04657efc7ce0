// StreamFile: a file written as a stream, aside where it can be put in
// place, directly where it cannot.
#include <unistd.h>

#include <cerrno>

#include "native/files.h"
#include "output/internal.h"
#include "output/output.h"

namespace output {

using namespace internal;

namespace {

// A message about the file at internal, naming it as shown.
std::string NamedAs(const std::string& error, const std::string& internal, const std::string& shown) {
    const std::string prefix = PrintableName(internal) + ":";
    return error.compare(0, prefix.size(), prefix) == 0 ? shown + error.substr(prefix.size() - 1) : error;
}

// A relative name as a path from the current folder: the file is put in
// place where the name pointed at Open, wherever the program goes
// meanwhile.
bool FromHere(const std::string& path, const std::string& shown, std::string& absolute, std::string& error) {
    int why = 0;
    if (FromCurrentFolder(path, absolute, why)) return true;
    error = shown + ": " + Reason(why);
    return false;
}

}  // namespace

bool StreamReplaces(const std::string& path) { return Exists(path) && !WrittenDirectly(path); }

bool StreamFile::Open(const std::string& path, Existing existing, std::string& error) {
    shown_ = PrintableName(path);
    path_ = path;
    existing_ = existing;
    if (!FromHere(path, shown_, path_, error)) return false;
    direct_ = WrittenDirectly(path_);
    if (direct_) return OpenDirect(error);
    if (existing == Existing::Keep && Exists(path_)) {
        error = shown_ + ": exists already";
        return false;
    }
    return OpenAside(error);
}

bool StreamFile::OpenDirect(std::string& error) {
    file_ = native::OpenFile(path_, "wb");
    if (file_) return true;
    error = shown_ + ": " + Reason(errno);
    return false;
}

bool StreamFile::OpenAside(std::string& error) {
    const std::string folder = DirName(path_);
    const native::Look look = native::LookAt(folder);
    if (look.kind == native::Kind::Missing) {
        error = shown_ + ": " + Reason(look.error);
        return false;
    }
    if (!temp_.Create(folder, error)) {
        error = NamedAs(error, folder, shown_);  // as the user named it
        return false;
    }
    int fd = dup(temp_.fd());
    file_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!file_) {
        error = shown_ + ": " + Reason(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    return true;
}

bool StreamFile::Flush(std::string& error) {
    if (!file_) {
        error = shown_ + ": not open";
        return false;
    }
    errno = 0;
    if (std::fflush(file_) == 0 && !std::ferror(file_)) return true;
    error = shown_ + ": cannot write it: " + Reason(errno ? errno : EIO);
    return false;
}

bool StreamFile::PutInPlace(std::string& error) {
    if (!Flush(error)) return false;
    if (direct_ || placed_) return true;
    // The stream's own descriptor stays open on the file once it is in place.
    if (!temp_.Commit(path_, existing_, error)) {
        error = NamedAs(error, path_, shown_);
        return false;
    }
    placed_ = true;
    return true;
}

bool StreamFile::Finish(std::string& error) {
    if (!file_) {
        error = shown_ + ": not open";
        return false;
    }
    errno = 0;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
    int why = errno;
    if (ok && placed_ && !SyncFile(fileno(file_), why)) ok = false;
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        why = errno;
    }
    file_ = nullptr;
    if (!ok) {
        error = shown_ + ": cannot write it: " + Reason(why ? why : EIO);
        return false;
    }
    if (direct_ || placed_) return true;
    if (temp_.Commit(path_, existing_, error)) return true;
    error = NamedAs(error, path_, shown_);
    return false;
}

StreamFile::~StreamFile() {
    if (file_) std::fclose(file_);
}

}  // namespace output
