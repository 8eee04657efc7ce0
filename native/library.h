// Shared libraries loaded while the program runs (cairo, when a picture is
// first drawn), and their functions.
#pragma once

#include <string>

namespace native {

// The file of a library's version as the system names it:
// libNAME.so.VERSION; libNAME-VERSION.dll on Windows.
std::string LibraryFile(const char* name, int version);

// Loads the library file (found where the system looks for libraries:
// beside the program first on Windows); null, with the system's reason in
// error, when it cannot be loaded.
void* OpenLibrary(const std::string& file, std::string& error);

// A function of a loaded library; null when it has none of that name.
void* LibraryFunction(void* library, const char* name);

}  // namespace native
