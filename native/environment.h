// The process's environment, its values as the program keeps text (UTF-8
// on Windows).
#pragma once

#include <optional>
#include <string>

namespace native {

// The variable's value; nothing when it is not set.
std::optional<std::string> Environment(const char* name);

// Sets the variable to value unless it is set already.
void SetEnvironmentDefault(const char* name, const std::string& value);

// Sets the variable to value, or with none takes it out of the
// environment.
void SetEnvironment(const char* name, const std::optional<std::string>& value);

}  // namespace native
