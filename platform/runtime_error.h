// The runtime error report: a refused file operation (or a protection
// fault) ends the program at once with
//
//   Runtime error N at 0xXXXXXXXX
//     0xXXXXXXXX          one line per active call
//   (an empty line)
//
// on standard output, and exit code N. The addresses are code addresses of
// this program, relative to where it was loaded.
#pragma once

namespace pc {

// Reports error code at the given return address into the failing routine.
[[noreturn]] void RunErrorAt(int code, void* at);
// Reports error code at the caller's return address.
[[noreturn]] void RunError(int code);

}  // namespace pc
