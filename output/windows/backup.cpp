// Keeping an old file aside before it is replaced, to put back if the
// replacing fails (Windows): a hard link where the file system has them
// (NTFS), else a copy; a symbolic link as a symbolic link.
#include "native/files.h"
#include "output/windows/handles.h"

namespace output::internal {

bool KeepAside(const std::string& from, const std::string& to, int& why) {
    const std::wstring source = native::Wide(from), target = native::Wide(to);
    const bool link = native::LookAt(from, false).kind == native::Kind::Link;
    if (!link && CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) return true;
    BOOL cancel = FALSE;
    if (CopyFileExW(source.c_str(), target.c_str(), nullptr, nullptr, &cancel,
                    COPY_FILE_FAIL_IF_EXISTS | COPY_FILE_COPY_SYMLINK))
        return true;
    why = LastError();
    return false;
}

// Windows refuses to replace a read-only file: said before anything
// changes.
bool MayReplace(const std::string& path, int& why) {
    const DWORD attributes = GetFileAttributesW(native::Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return true;
    why = native::ErrorNumber(ERROR_FILE_READ_ONLY);
    return false;
}

}  // namespace output::internal
