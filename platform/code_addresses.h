// The code addresses of the runtime error report: where the program's
// routines are, as offsets into its own image, so that a report reads the
// same from one run to the next. code_addresses.cpp for POSIX systems (and
// the page, which has no backtrace), windows/code_addresses.cpp for Windows.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// A code address as an offset into this program's image; 0 where the
// address belongs to another library.
std::uintptr_t ImageOffset(void* address);

// The active calls, innermost first, from the one whose return address is
// at upward (from the caller's own where at is not among them): their image
// offsets, those in other libraries left out. Empty where the system does
// not tell.
std::vector<std::uintptr_t> ActiveCalls(void* at);

}  // namespace pc
