/*
 * Asks Windows where the user's folders are and where an installed program lies. The user's
 * folders come from the shell, the install location from the program's uninstall key in the
 * registry. Both ways give UTF-8 text, and a failed lookup or an empty value ends as nullopt, so a
 * caller has one case to handle.
 */
#include "native/user_folders.h"

#include <windows.h>
// After windows.h, which they build on.
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "native/windows/wide.h"

namespace native {

namespace {

std::optional<std::string> KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::optional<std::string> folder;
    if (SUCCEEDED(result) && path && *path) folder = Utf8(path);
    // The shell allocates the text and the caller frees it, after a failure too; a null pointer is
    // allowed here.
    CoTaskMemFree(path);
    return folder;
}

// A string value of a key under HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, in
// the 64-bit view of the registry.
std::optional<std::string> RegistryText(HKEY root, const std::wstring& key, const wchar_t* name) {
    DWORD size = 0;
    const DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
    if (RegGetValueW(root, key.c_str(), name, flags, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return std::nullopt;
    // The size is in bytes, so 10 bytes make 5 characters, plus one more that stays zero and ends
    // the text. A value that has outgrown the buffer since the first call fails the second and
    // gives nullopt.
    std::vector<wchar_t> value(size / sizeof(wchar_t) + 1);
    if (RegGetValueW(root, key.c_str(), name, flags, nullptr, value.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    const std::wstring text(value.data());
    if (text.empty()) return std::nullopt;
    return Utf8(text);
}

}  // namespace

std::optional<std::string> SystemFolder(UserFolder which) {
    switch (which) {
        case UserFolder::Home: return KnownFolder(FOLDERID_Profile);
        case UserFolder::Pictures: return KnownFolder(FOLDERID_Pictures);
        case UserFolder::Settings: return KnownFolder(FOLDERID_RoamingAppData);
        case UserFolder::Data: return KnownFolder(FOLDERID_LocalAppData);
    }
    return std::nullopt;
}

std::string SystemDataFolders() { return ""; }

std::optional<std::string> InstalledFolder(const char* id) {
    const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + Wide(id);
    // An install for the whole machine wins over one for the current user.
    if (auto folder = RegistryText(HKEY_LOCAL_MACHINE, key, L"InstallLocation")) return folder;
    return RegistryText(HKEY_CURRENT_USER, key, L"InstallLocation");
}

}  // namespace native
