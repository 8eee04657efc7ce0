// The SHA-256 of a level's text, as walk files name the level they were
// walked in (native builds: Nettle's).
#pragma once

#include <string>
#include <string_view>

namespace levels {

// The digest in 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace levels
