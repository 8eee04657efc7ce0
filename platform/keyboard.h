// The BIOS keyboard.
#pragma once

#include <cstdint>

namespace pc {

// Blocks until a key is available and returns one code: a key with a
// character code gives that code; a key without one gives 0, and the next
// call gives its scan code.
std::uint8_t ReadKey();

}  // namespace pc
