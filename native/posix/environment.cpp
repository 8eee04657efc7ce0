/*
 * Reads and changes the process's environment through the C library, copying each value out, so
 * that a later change cannot alter what a caller holds.
 */
#include "native/environment.h"

#include <cstdlib>

namespace native {

std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void SetEnvironmentDefault(const char* name, const std::string& value) { setenv(name, value.c_str(), 0); }

void SetEnvironment(const char* name, const std::optional<std::string>& value) {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

}  // namespace native
