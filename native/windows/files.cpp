/*
 * Looks at paths and opens files through Win32 calls, so that names go in as UTF-16 and other
 * programs may share, rename or delete what is open. OpenFile turns fopen's mode into Win32 terms
 * with ParseMode, opens a handle, and wraps it first in a C descriptor, then in a FILE. Failures
 * of the Win32 calls become positive errno values, with EACCES where a system code has none of its
 * own.
 */
#include "native/files.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "native/windows/wide.h"

namespace native {

namespace {

// errno for a failed call, positive as errno is (a code with no errno of
// its own counts as a refusal).
void SetErrno(DWORD code) {
    const int number = ErrorNumber(code);
    errno = number > 0 ? number : EACCES;
}

// The start value of flags makes the descriptor binary; ParseMode only adds to it.
struct Mode {
    DWORD access = 0, disposition = 0;
    int flags = _O_BINARY;
};

// fopen's mode as CreateFileW's and _open_osfhandle's.
bool ParseMode(const char* mode, Mode& parsed) {
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            parsed.access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
            parsed.disposition = OPEN_EXISTING;
            parsed.flags |= plus ? _O_RDWR : _O_RDONLY;
            break;
        case 'w':
            parsed.access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
            // With x, an existing file makes the call fail; without it, CREATE_ALWAYS empties the
            // old contents.
            parsed.disposition = std::strchr(mode, 'x') ? CREATE_NEW : CREATE_ALWAYS;
            parsed.flags |= plus ? _O_RDWR : _O_WRONLY;
            break;
        case 'a':
            // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put each write at the
            // file's end, even when another program has added to it since.
            parsed.access = FILE_APPEND_DATA | (plus ? GENERIC_READ : 0);
            parsed.disposition = OPEN_ALWAYS;
            parsed.flags |= _O_APPEND | (plus ? _O_RDWR : _O_WRONLY);
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace

Look LookAt(const std::string& path, bool follow) {
    // Without FILE_FLAG_BACKUP_SEMANTICS CreateFileW opens no folder; FILE_FLAG_OPEN_REPARSE_POINT
    // stops at the link itself.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const int number = ErrorNumber(GetLastError());
        return Look{Kind::Missing, 0, number > 0 ? number : EACCES};
    }
    // Stays Other for a device, or when the file's information cannot be read.
    Look look{Kind::Other, 0, 0};
    const DWORD type = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info;
    if (type == FILE_TYPE_PIPE) {
        look.kind = Kind::Pipe;
    } else if (type == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        const bool reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                             GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag);
        // Only links: the placeholders of a cloud folder are reparse
        // points too, and are files and folders like any other.
        if (!follow && reparse && (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            look.kind = Kind::Link;
        else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            look.kind = Kind::Folder;
        else
            look.kind = Kind::File;
        // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301.
        if (look.kind == Kind::File)
            look.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    CloseHandle(h);
    return look;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    Mode parsed;
    if (!ParseMode(mode, parsed)) {
        errno = EINVAL;
        return nullptr;
    }
    HANDLE h = CreateFileW(Wide(path).c_str(), parsed.access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, parsed.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        SetErrno(GetLastError());
        return nullptr;
    }
    // On success the descriptor owns the handle, so a later failure calls _close alone; only when
    // this call fails is h still to be closed by CloseHandle.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), parsed.flags);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return nullptr;
    }
    // Binary, whatever the mode said: text mode would turn every LF into
    // CR LF and stop reading at a byte 26.
    std::string binary;
    // x is dropped, as CREATE_NEW has already settled it: "wxb" becomes "wb".
    for (const char* c = mode; *c; ++c)
        if (*c != 'b' && *c != 't' && *c != 'x') binary += *c;
    binary += 'b';
    std::FILE* file = _fdopen(fd, binary.c_str());
    if (!file) _close(fd);
    return file;
}

bool CanOpen(const std::string& path, int& error) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder fails here, though LookAt opens it.
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const int number = ErrorNumber(GetLastError());
        error = number > 0 ? number : EACCES;
        return false;
    }
    CloseHandle(h);
    return true;
}

std::optional<std::string> MakeTemporaryFolder(const std::string& prefix, int& error) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) {
        SetErrno(GetLastError());
        error = errno;
        return std::nullopt;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        // The attempt number shifts the value, so a retry within one clock tick tries another
        // name.
        unsigned long long v = GetTickCount64() * 6364136223846793005ULL + GetCurrentProcessId() * 2654435761ULL +
                               static_cast<unsigned long long>(attempt) * 40503u;
        // Base 36 digits, lowest first: a v of 37 would give "bbaaaa".
        for (int i = 0; i < 6; ++i, v /= 36) name += letters[v % 36];
        // GetTempPathW's result ends in a backslash, so none is added.
        const std::string path = Utf8(temp) + name;
        if (CreateDirectoryW(Wide(path).c_str(), nullptr)) return path;
        // Only a name already taken is worth another attempt; other failures would just repeat.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            SetErrno(GetLastError());
            error = errno;
            return std::nullopt;
        }
    }
    error = EEXIST;
    return std::nullopt;
}

std::string Reason(int error) {
    // Negative numbers carry system codes, which strerror does not know.
    if (error < 0) return SystemMessage(static_cast<DWORD>(-error));
    return std::strerror(error);
}

}  // namespace native
