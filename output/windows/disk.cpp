// The module's file operations on Windows: new files opened to share
// everything, written and flushed (FlushFileBuffers), put in place by
// MoveFileExW, identity by GetFileInformationByHandle, locks by LockFileEx,
// staging folders held open so that no one else removes them.
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <bcrypt.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "output/windows/handles.h"

namespace output::internal {

namespace {

// A rename that meets a file another program holds open (to read it, to
// scan or index it), or one being deleted, is tried again for a while
// before it counts as failed.
constexpr int PlaceTries = 40;
constexpr DWORD PlacePauseMs = 50;

bool Transient(DWORD code) {
    return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

bool ReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(native::Wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the file at target is refused to a rename because a program
// holds it open (which Windows tells as "access denied" too), rather than
// because this user may not delete it: a handle that asks to delete it is
// given, or refused for sharing.
bool HeldOpen(const std::wstring& target) {
    HANDLE h = CreateFileW(target.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return true;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

// The rename of Windows 10 and later that replaces a file other programs
// hold open, as long as they let others delete it (those handles read on
// in the old file): false where the system or the file system has none.
bool ReplaceOpenFile(const std::wstring& source, const std::wstring& target) {
    static bool unsupported = false;
    if (unsupported) return false;
    const DWORD size = GetFullPathNameW(target.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    if (size == 0 || GetFullPathNameW(target.c_str(), size, full.data(), nullptr) != size - 1) return false;
    full.resize(size - 1);
    HANDLE h = CreateFileW(source.c_str(), DELETE | SYNCHRONIZE, ShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    std::string buffer(sizeof(FILE_RENAME_INFO) + full.size() * sizeof(wchar_t), '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    constexpr DWORD ReplaceIfExists = 0x1, PosixSemantics = 0x2;  // FILE_RENAME_FLAG_*
    constexpr auto FileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    info->Flags = ReplaceIfExists | PosixSemantics;
    info->FileNameLength = static_cast<DWORD>(full.size() * sizeof(wchar_t));
    std::copy(full.begin(), full.end(), info->FileName);
    const bool done = SetFileInformationByHandle(h, FileRenameInfoEx, info, static_cast<DWORD>(buffer.size())) != 0;
    if (!done && (GetLastError() == ERROR_INVALID_PARAMETER || GetLastError() == ERROR_NOT_SUPPORTED ||
                  GetLastError() == ERROR_INVALID_FUNCTION))
        unsupported = true;
    CloseHandle(h);
    return done;
}

// MoveFileExW with flags, tried again while its failure may pass; the
// system's error code of the last try, or 0.
DWORD Move(const std::string& from, const std::string& to, DWORD flags) {
    const std::wstring source = native::Wide(from), target = native::Wide(to);
    const bool replacing = flags & MOVEFILE_REPLACE_EXISTING;
    // A read-only file stays read-only: Windows refuses to replace it.
    if (replacing && ReadOnly(to)) return ERROR_FILE_READ_ONLY;
    DWORD code = 0;
    for (int attempt = 0; attempt < PlaceTries; ++attempt) {
        if (MoveFileExW(source.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return 0;
        code = GetLastError();
        if (!Transient(code)) return code;
        // Held open by another program, which may let it be replaced.
        if (replacing && ReplaceOpenFile(source, target)) return 0;
        Sleep(PlacePauseMs);
    }
    return replacing && code == ERROR_ACCESS_DENIED && HeldOpen(target) ? ERROR_SHARING_VIOLATION : code;
}

}  // namespace

bool IdOfHandle(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    id.device = info.dwVolumeSerialNumber;
    id.inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

HANDLE OpenExisting(const std::string& path, DWORD access, DWORD share) {
    return CreateFileW(native::Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool LockTemporary(HANDLE handle, bool wait) {
    OVERLAPPED where{};
    where.Offset = 0xFFFFFFFE;
    where.OffsetHigh = 0x7FFFFFFF;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return LockFileEx(handle, flags, 0, 1, 0, &where) != 0;
}

namespace {

// The user's own SID (TokenUser), or the one the user's new files are
// given (TokenOwner: the Administrators' group for a program run as
// administrator), as a TOKEN_USER or TOKEN_OWNER in buffer.
PSID TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS which, std::string& buffer) {
    DWORD size = 0;
    GetTokenInformation(token, which, nullptr, 0, &size);
    buffer.assign(size, '\0');
    if (size == 0 || !GetTokenInformation(token, which, buffer.data(), size, &size)) return nullptr;
    return which == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                              : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
}

}  // namespace

bool OwnedByMe(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool mine = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        std::string user, owners;
        const PSID me = TokenSid(token, TokenUser, user), mineByDefault = TokenSid(token, TokenOwner, owners);
        mine = (me && EqualSid(owner, me)) || (mineByDefault && EqualSid(owner, mineByDefault));
        CloseHandle(token);
    }
    LocalFree(descriptor);
    return mine;
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(native::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IdAt(const std::string& path, FileId& id) {
    HANDLE h = OpenExisting(path, FILE_READ_ATTRIBUTES);
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = IdOfHandle(h, id);
    CloseHandle(h);
    return ok;
}

bool IdOfOpen(int fd, FileId& id) {
    HANDLE h = HandleOf(fd);
    return h != INVALID_HANDLE_VALUE && IdOfHandle(h, id);
}

int CreateNew(const std::string& path, int& why) {
    HANDLE h = CreateFileW(native::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = LastError();
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR | _O_BINARY);
    if (fd < 0) {
        why = EMFILE;
        CloseHandle(h);
        DeleteFileW(native::Wide(path).c_str());
    }
    return fd;
}

void CloseFile(int fd) { _close(fd); }

bool WriteAllFd(int fd, const void* data, std::size_t size, int& why) {
    HANDLE h = HandleOf(fd);
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(h, p + done, chunk, &written, nullptr)) {
            why = LastError();
            return false;
        }
        if (written == 0) {
            why = ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

bool SyncFile(int fd, int& why) {
    if (FlushFileBuffers(HandleOf(fd))) return true;
    why = LastError();
    return false;
}

// Every rename is made with MOVEFILE_WRITE_THROUGH, which returns only once
// it is on the disk: there is nothing more to sync in the folder.
bool SyncFolder(const std::string&, int&) { return true; }

bool WriteNew(const std::string& path, const void* data, std::size_t size, unsigned, int& why) {
    const int fd = CreateNew(path, why);
    if (fd < 0) return false;
    const bool ok = WriteAllFd(fd, data, size, why) && SyncFile(fd, why);
    CloseFile(fd);
    if (!ok) RemoveFile(path);
    return ok;
}

bool RemoveFile(const std::string& path) {
    if (DeleteFileW(native::Wide(path).c_str())) return true;
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool RemoveFolder(const std::string& path) { return RemoveDirectoryW(native::Wide(path).c_str()) != 0; }

std::string RandomSuffix() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        static std::atomic<unsigned> counter{0};
        unsigned long long v = static_cast<unsigned long long>(GetCurrentProcessId()) * 2654435761u +
                               counter++ * 40503u + GetTickCount64();
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(v);
            v = v * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
    return s;
}

bool LockOwn(int fd, const std::string& path) {
    HANDLE h = HandleOf(fd);
    if (h == INVALID_HANDLE_VALUE || !LockTemporary(h, true)) return false;
    FileId mine, there;
    return IdOfHandle(h, mine) && IdAt(path, there) && mine == there;
}

bool Replace(const std::string& from, const std::string& to, int& why) {
    const DWORD code = Move(from, to, MOVEFILE_REPLACE_EXISTING);
    if (code == 0) return true;
    why = native::ErrorNumber(code);
    return false;
}

Claim PutIfFree(const std::string& from, const std::string& to, int& why) {
    // Without MOVEFILE_REPLACE_EXISTING the move never replaces a file.
    const DWORD code = Move(from, to, 0);
    if (code == 0) return Claim::Placed;
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS || code == ERROR_FILE_READ_ONLY) return Claim::Taken;
    why = native::ErrorNumber(code);
    return Claim::Failed;
}

Claim PutUnderFreeName(const std::string& from, const std::string& to, int& why) { return PutIfFree(from, to, why); }

std::intptr_t HoldNewFolder(const std::string& dir, const std::string& prefix, std::string& path, int& why) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = Join(dir, prefix + RandomSuffix());
        if (!CreateDirectoryW(native::Wide(name).c_str(), nullptr)) {
            if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
            why = LastError();
            return -1;
        }
        path = name;
        // Held open without FILE_SHARE_DELETE: no one can remove or rename
        // it meanwhile, and CleanStale, which asks to, sees that it is held.
        HANDLE h = OpenExisting(name, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (h == INVALID_HANDLE_VALUE) {
            why = LastError();
            return -1;
        }
        return reinterpret_cast<std::intptr_t>(h);
    }
    why = EEXIST;
    return -1;
}

void ReleaseFolder(std::intptr_t& handle) {
    if (handle != -1) CloseHandle(reinterpret_cast<HANDLE>(handle));
    handle = -1;
}

}  // namespace output::internal
