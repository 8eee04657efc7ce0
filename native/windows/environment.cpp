#include "native/environment.h"

#include <vector>

#include "native/windows/wide.h"

namespace native {

std::optional<std::string> Environment(const char* name) {
    const std::wstring wide = Wide(name);
    const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (size == 0) {
        // Set but empty, or not set at all.
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::vector<wchar_t> value(size);
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
    if (n == 0 || n >= size) return std::nullopt;
    return Utf8(std::wstring_view(value.data(), n));
}

void SetEnvironmentDefault(const char* name, const std::string& value) {
    if (Environment(name)) return;
    // The C library keeps a copy of its own, which getenv and the libraries
    // read: both are set.
    SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
    _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
}

}  // namespace native
