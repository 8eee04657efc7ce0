// The regular-file read (Windows): the file opened by its UTF-16 name,
// shared with other programs for reading, writing and renaming, so that
// reading never stops another program from replacing it; what was opened
// checked to be a file on a disk (a named pipe, the console or a device such
// as NUL is refused before anything waits on it); then the bounded read
// (bounded_read.h), at most one byte past the bound.
#include "reading/regular_file.h"

#include <algorithm>
#include <cerrno>

#include "native/windows/wide.h"
#include "reading/bounded_read.h"

namespace reading {

namespace {

// No name to open: nothing there, a folder on the way that is not one, a
// drive or a share that is not there.
bool MissingName(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY: return true;
        default: return false;
    }
}

// Whether what h stands for may be read; the refusal otherwise. size is the
// file's size.
bool CheckOpened(HANDLE h, std::size_t limit, bool cut, unsigned long long& size, Refusal& refusal) {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        refusal = {Refusal::NotRegular, 0};
    } else if (!GetFileInformationByHandle(h, &info)) {
        refusal = {Refusal::CannotOpen, native::ErrorNumber(GetLastError())};
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        refusal = {Refusal::Folder, EISDIR};
    } else {
        size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (cut || size <= limit) return true;
        refusal = {Refusal::TooLarge, 0};
    }
    return false;
}

// Reads into bytes (a string or a byte vector) as described; with cut, the
// first limit bytes of a longer file.
template <typename Bytes>
bool ReadInto(const std::string& path, std::size_t limit, bool cut, Bytes& bytes, Refusal& refusal) {
    bytes.clear();
    // Backup semantics so that a folder opens too, and is told as one.
    HANDLE h = CreateFileW(native::Wide(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        refusal = {MissingName(code) ? Refusal::Missing : Refusal::CannotOpen, native::ErrorNumber(code)};
        return false;
    }
    unsigned long long size = 0;
    bool ok = CheckOpened(h, limit, cut, size, refusal);
    if (ok) {
        auto readPart = [h](void* at, std::size_t count, Refusal& failed) -> long long {
            // ReadFile takes a DWORD: a part of at most 1 GiB at a time.
            const DWORD part = static_cast<DWORD>(std::min<std::size_t>(count, std::size_t{1} << 30));
            DWORD n = 0;
            if (ReadFile(h, at, part, &n, nullptr)) return n;
            failed = {Refusal::CannotRead, native::ErrorNumber(GetLastError())};
            return -1;
        };
        ok = ReadBounded(readPart, size, limit, cut, bytes, refusal);
    }
    CloseHandle(h);
    return ok;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, Refusal& refusal) {
    return ReadInto(path, limit, false, bytes, refusal);
}

bool ReadRegularFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                     Refusal& refusal) {
    return ReadInto(path, limit, false, bytes, refusal);
}

bool ReadRegularFileStart(const std::string& path, std::size_t count, std::string& bytes, Refusal& refusal) {
    return ReadInto(path, count, true, bytes, refusal);
}

}  // namespace reading
