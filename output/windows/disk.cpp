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

// MoveFileExW with flags, tried again while its failure may pass; the
// system's error code of the last try, or 0.
DWORD Move(const std::string& from, const std::string& to, DWORD flags) {
    const std::wstring source = native::Wide(from), target = native::Wide(to);
    DWORD code = 0;
    for (int attempt = 0; attempt < PlaceTries; ++attempt) {
        if (MoveFileExW(source.c_str(), target.c_str(), flags | MOVEFILE_WRITE_THROUGH)) return 0;
        code = GetLastError();
        // A read-only file stays read-only: Windows refuses to replace it.
        if (code == ERROR_ACCESS_DENIED && ReadOnly(to)) return ERROR_FILE_READ_ONLY;
        if (!Transient(code)) return code;
        Sleep(PlacePauseMs);
    }
    return code;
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

bool OwnedByMe(HANDLE handle) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool mine = false;
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
        std::string buffer(size, '\0');
        if (size > 0 && GetTokenInformation(token, TokenOwner, buffer.data(), size, &size))
            mine = EqualSid(owner, reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner) != 0;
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
