// The host's side of the PC's files on Windows: names in UTF-16, files
// opened in binary and shared with other programs for reading, writing and
// renaming, so that the program holding a data file open never stops
// another from replacing it.
#include "platform/host_files.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "native/windows/wide.h"

namespace pc {

namespace {

int ErrnoFor(DWORD code) {
    const int number = native::ErrorNumber(code);
    return number > 0 ? number : EACCES;
}

}  // namespace

int OpenHostFile(const std::string& path, bool readWrite, int& osError) {
    HANDLE h = CreateFileW(native::Wide(path).c_str(), GENERIC_READ | (readWrite ? GENERIC_WRITE : 0),
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        osError = ErrnoFor(GetLastError());
        return -1;
    }
    // A data file is a file or a pipe: a device such as NUL or CON is not.
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE) {
        CloseHandle(h);
        osError = EACCES;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), (readWrite ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(h);
        osError = EMFILE;
    }
    return fd;
}

bool ReadHostFile(int fd, std::uint8_t* out, std::uint32_t count, std::uint32_t& got, int& osError) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    got = 0;
    while (got < count) {
        DWORD n = 0;
        if (!ReadFile(h, out + got, count - got, &n, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) break;  // the pipe's writer is done
            osError = ErrnoFor(code);
            return false;
        }
        if (n == 0) break;
        got += n;
    }
    return true;
}

bool CloseHostFile(int fd, int& osError) {
    if (_close(fd) == 0) return true;
    osError = errno;
    return false;
}

bool HostFolderExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(native::Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string HostFolderOf(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : "";
    return slash == 0 || (slash == 2 && path[1] == ':') ? path.substr(0, slash + 1) : path.substr(0, slash);
}

}  // namespace pc
