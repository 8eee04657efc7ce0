#include "native/environment.h"

#include <vector>

#include "native/windows/wide.h"

namespace native {

std::optional<std::string> Environment(const char* name) {
    const std::wstring wide = Wide(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
        // 0 for a value that is empty as for one that is not set: the
        // error code tells them apart.
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) return Utf8(std::wstring_view(value.data(), n));
        value.resize(n);
    }
}

void SetEnvironmentDefault(const char* name, const std::string& value) {
    if (!Environment(name)) SetEnvironment(name, value);
}

void SetEnvironment(const char* name, const std::optional<std::string>& value) {
    // The C library keeps a copy of its own, which getenv and the libraries
    // read: both are set, the system's last, as the C library takes an
    // empty value away (it keeps none of its own, the system's stays).
    const std::wstring wide = Wide(name);
    if (!value || value->empty()) _wputenv_s(wide.c_str(), L"");
    else _wputenv_s(wide.c_str(), Wide(*value).c_str());
    SetEnvironmentVariableW(wide.c_str(), value ? Wide(*value).c_str() : nullptr);
}

}  // namespace native
