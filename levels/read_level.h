// Reading a level file's text: plain UTF-8, one statement a line, # to the
// end of a line a comment:
//
//   pillars-level 1
//   start 100.5 -200 1900
//   wall -1200 1200 1200 1200 0 127 4
//
// Anything else is refused with one message, "FILE:LINE: what is wrong".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "levels/level.h"

namespace levels {

// The level the text gives; nothing when it is not a level file, with
// error set to "FILE:LINE: what is wrong" (fileName as given, lines
// counted from 1).
std::optional<Level> ReadLevel(std::string_view text, std::string_view fileName, std::string& error);

// Whether text is UTF-8 throughout (no overlong forms, no surrogates,
// nothing past U+10FFFF); if not, where the first bad byte is.
struct Utf8Check {
    bool ok = true;
    std::size_t line = 0, column = 0;  // from 1
    unsigned char byte = 0;
};
Utf8Check CheckUtf8(std::string_view text);

}  // namespace levels
