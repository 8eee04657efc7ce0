// Paths on Windows: either slash separates folders, a drive letter or a
// server's share leads an absolute path; the reason for an error number,
// and what a stream's name stands for.
#include <cwctype>
#include <vector>

#include "native/files.h"
#include "native/paths.h"
#include "native/program.h"
#include "output/output.h"
#include "output/windows/handles.h"

namespace output {

namespace {

bool Separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string DirName(const std::string& path) { return native::FolderOf(path); }

std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos && path.size() >= 2 && path[1] == ':') slash = 1;
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace internal {

std::string Reason(int error) { return native::Reason(error); }

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir == ".") return name;
    // "C:" is the drive's current folder: C:name.
    if (Separator(dir.back()) || (dir.size() == 2 && dir[1] == ':')) return dir + name;
    return dir + "\\" + name;
}

bool BackslashSeparates() { return true; }

// Anything but a regular file, a new name or a link to one of those: a
// device (NUL, CON, COM1), a pipe, a folder.
bool WrittenDirectly(const std::string& path) {
    const native::Look there = native::LookAt(path, false);
    switch (there.kind) {
        case native::Kind::Missing: return there.error != ENOENT;
        case native::Kind::File: return false;
        case native::Kind::Link: break;
        default: return true;
    }
    const native::Look target = native::LookAt(path, true);
    return target.kind == native::Kind::Missing ? target.error != ENOENT : target.kind != native::Kind::File;
}

bool FromCurrentFolder(const std::string& path, std::string& absolute, int& why) {
    if (path.empty() || native::IsAbsolute(path)) {
        absolute = path;
        return true;
    }
    const std::wstring wide = native::Wide(path);
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::vector<wchar_t> full(size + 1);
    const DWORD n = size ? GetFullPathNameW(wide.c_str(), size + 1, full.data(), nullptr) : 0;
    if (n == 0 || n > size) {
        why = LastError();
        return false;
    }
    absolute = native::Utf8(std::wstring_view(full.data(), n));
    return true;
}

std::string DestinationKey(const std::string& path) {
    std::wstring folder = native::Wide(DirName(path));
    HANDLE h = OpenExisting(DirName(path), FILE_READ_ATTRIBUTES);
    if (h != INVALID_HANDLE_VALUE) {
        std::vector<wchar_t> final(32768);
        const DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
        if (n > 0 && n < final.size()) folder.assign(final.data(), n);
        CloseHandle(h);
    }
    std::wstring key = folder + L"\\" + native::Wide(BaseName(path));
    // Windows finds names without regard to case.
    for (wchar_t& c : key) c = static_cast<wchar_t>(std::towupper(c));
    return native::Utf8(key);
}

}  // namespace internal

}  // namespace output
