#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos_names.h"
#include "platform/host_files.h"
#include "platform/machine.h"
#include "platform/runtime_error.h"

namespace pc {

namespace {

constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int InsufficientMemory = 8;
constexpr int ReadFault = 30;

// A failed read: a directory refuses, anything else is a read fault.
int ReadErrorCode(int osError) { return osError == EISDIR ? AccessDenied : ReadFault; }

void Forget(int fd) {
    auto& open = CurrentMachine().openFiles;
    open.erase(std::remove(open.begin(), open.end(), fd), open.end());
}

}  // namespace

int DosErrorCode(int osError, const char* name) {
    switch (osError) {
        case ENOENT: {
            // DOS tells a missing file from a missing directory on its path.
            const std::string folder = HostFolderOf(name);
            if (folder.empty()) return FileNotFound;
            return HostFolderExists(folder) ? FileNotFound : PathNotFound;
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
        case ENOMEM:
            return InsufficientMemory;
        case EIO:
            return ReadFault;
        default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY and the like
            return AccessDenied;
    }
}

[[gnu::noinline]] void FileOpen(DosFile& file, const char* name, FileAccess access) {
    void* caller = __builtin_return_address(0);
    file = DosFile{};
    int osError = 0;
    // DOS finds a name in any case.
    const std::string path = DosPath(name);
    int fd = OpenHostFile(path, access == FileAccess::ReadWrite, osError);
    if (fd < 0) RunErrorAt(DosErrorCode(osError, path.c_str()), caller);
    CurrentMachine().openFiles.push_back(fd);
    file.handle = fd;
}

[[gnu::noinline]] std::uint32_t FileRead(DosFile& file, void* destination, std::uint32_t count) {
    void* caller = __builtin_return_address(0);
    if (file.handle < 0) RunErrorAt(InvalidHandle, caller);
    std::uint32_t got;
    int osError = 0;
    if (!ReadHostFile(file.handle, static_cast<std::uint8_t*>(destination), count, got, osError))
        RunErrorAt(ReadErrorCode(osError), caller);
    return got;
}

namespace {

// Makes sure the text buffer holds unread bytes; false at the end of the
// file.
bool FillBuffer(DosFile& file, void* caller) {
    if (file.bufferPos < file.bufferEnd) return true;
    if (file.atEnd) return false;
    std::uint32_t got;
    int osError = 0;
    if (!ReadHostFile(file.handle, file.buffer, sizeof file.buffer, got, osError))
        RunErrorAt(ReadErrorCode(osError), caller);
    file.bufferPos = 0;
    file.bufferEnd = got;
    if (got < sizeof file.buffer) file.atEnd = true;
    return got > 0;
}

}  // namespace

[[gnu::noinline]] void FileReadLine(DosFile& file, ShortString& line) {
    void* caller = __builtin_return_address(0);
    if (file.handle < 0) RunErrorAt(InvalidHandle, caller);
    line.Length = 0;
    while (FillBuffer(file, caller)) {
        // The line runs to the next CR or LF; past 255 characters it is
        // skipped a buffer at a time.
        const std::uint8_t* start = file.buffer + file.bufferPos;
        std::size_t available = file.bufferEnd - file.bufferPos;
        auto* lf = static_cast<const std::uint8_t*>(std::memchr(start, '\n', available));
        auto* cr = static_cast<const std::uint8_t*>(std::memchr(start, '\r', lf ? lf - start : available));
        const std::uint8_t* end = cr ? cr : lf ? lf : start + available;
        std::size_t take = std::min<std::size_t>(end - start, sizeof line.Chars - line.Length);
        std::memcpy(line.Chars + line.Length, start, take);
        line.Length = static_cast<std::uint8_t>(line.Length + take);
        file.bufferPos = static_cast<std::uint32_t>(end - file.buffer);
        if (end == start + available) continue;
        ++file.bufferPos;  // the line end itself
        if (*end == '\r' && FillBuffer(file, caller) && file.buffer[file.bufferPos] == '\n') ++file.bufferPos;
        return;
    }
}

[[gnu::noinline]] void FileClose(DosFile& file) {
    void* caller = __builtin_return_address(0);
    if (file.handle < 0) RunErrorAt(InvalidHandle, caller);
    int fd = file.handle;
    file.handle = -1;
    Forget(fd);
    int osError = 0;
    if (!CloseHostFile(fd, osError)) RunErrorAt(DosErrorCode(osError, ""), caller);
}

}  // namespace pc
