#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "platform/runtime_error.h"

namespace pc {

namespace {

constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int ReadFault = 30;

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A failed read: a directory refuses, anything else is a read fault.
int ReadErrorCode(int osError) { return osError == EISDIR ? AccessDenied : ReadFault; }

void Forget(int fd) {
    auto& open = CurrentMachine().openFiles;
    open.erase(std::remove(open.begin(), open.end(), fd), open.end());
}

// Reads until count bytes or the end; false with errno set on an error.
bool ReadFully(int fd, std::uint8_t* out, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    while (got < count) {
        ssize_t n = read(fd, out + got, count - got);
        if (n > 0) {
            got += static_cast<std::uint32_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;  // a pipe with nothing in it: no more data now
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int DosErrorCode(int osError, const char* name) {
    switch (osError) {
        case ENOENT: {
            // DOS tells a missing file from a missing directory on its path.
            std::string path(name);
            auto slash = path.find_last_of('/');
            if (slash == std::string::npos) return FileNotFound;
            return DirectoryExists(slash == 0 ? "/" : path.substr(0, slash)) ? FileNotFound : PathNotFound;
        }
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:  // a path that never resolves cannot be found
            return PathNotFound;
        case EMFILE:
        case ENFILE:
            return TooManyOpenFiles;
        case EBADF:
            return InvalidHandle;
        case EIO:
            return ReadFault;
        default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY and the like
            return AccessDenied;
    }
}

[[gnu::noinline]] void FileOpen(DosFile& file, const char* name, FileAccess access) {
    void* caller = __builtin_return_address(0);
    file = DosFile{};
    // Non-blocking, so that opening a pipe nobody writes to cannot hang.
    int flags = (access == FileAccess::ReadOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC;
    int fd = open(name, flags);
    if (fd < 0) RunErrorAt(DosErrorCode(errno, name), caller);
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        RunErrorAt(AccessDenied, caller);  // DOS cannot open a directory as a file
    }
    if (S_ISREG(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    CurrentMachine().openFiles.push_back(fd);
    file.handle = fd;
}

[[gnu::noinline]] std::uint32_t FileRead(DosFile& file, void* destination, std::uint32_t count) {
    void* caller = __builtin_return_address(0);
    if (file.handle < 0) RunErrorAt(InvalidHandle, caller);
    std::uint32_t got;
    if (!ReadFully(file.handle, static_cast<std::uint8_t*>(destination), count, got))
        RunErrorAt(ReadErrorCode(errno), caller);
    return got;
}

namespace {

// The next byte of a text file, or -1 at its end; 0 on success of refill.
int NextByte(DosFile& file, void* caller, bool consume) {
    if (file.bufferPos == file.bufferEnd) {
        if (file.atEnd) return -1;
        std::uint32_t got;
        if (!ReadFully(file.handle, file.buffer, sizeof file.buffer, got))
            RunErrorAt(ReadErrorCode(errno), caller);
        file.bufferPos = 0;
        file.bufferEnd = got;
        if (got < sizeof file.buffer) file.atEnd = true;
        if (got == 0) return -1;
    }
    int c = file.buffer[file.bufferPos];
    if (consume) ++file.bufferPos;
    return c;
}

}  // namespace

[[gnu::noinline]] void FileReadLine(DosFile& file, ShortString& line) {
    void* caller = __builtin_return_address(0);
    if (file.handle < 0) RunErrorAt(InvalidHandle, caller);
    line.Length = 0;
    for (;;) {
        int c = NextByte(file, caller, true);
        if (c < 0 || c == '\n') return;
        if (c == '\r') {
            if (NextByte(file, caller, false) == '\n') NextByte(file, caller, true);
            return;
        }
        if (line.Length < sizeof line.Chars) line.Chars[line.Length++] = static_cast<char>(c);
    }
}

[[gnu::noinline]] void FileClose(DosFile& file) {
    void* caller = __builtin_return_address(0);
    if (file.handle < 0) RunErrorAt(InvalidHandle, caller);
    int fd = file.handle;
    file.handle = -1;
    Forget(fd);
    if (close(fd) != 0 && errno != EINTR) RunErrorAt(DosErrorCode(errno, ""), caller);
}

}  // namespace pc
