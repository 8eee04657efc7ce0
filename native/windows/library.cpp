/*
 * Loads DLLs by their UTF-16 names and finds functions in them. The HMODULE travels as a void* and
 * is cast back for each lookup, so LibraryFunction needs what OpenLibrary returned.
 */
#include "native/library.h"

#include "native/windows/wide.h"

namespace native {

std::string LibraryFile(const char* name, int version) {
    return "lib" + std::string(name) + "-" + std::to_string(version) + ".dll";
}

void* OpenLibrary(const std::string& file, std::string& error) {
    HMODULE library = LoadLibraryW(Wide(file).c_str());
    if (!library) error = file + ": " + SystemMessage(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* LibraryFunction(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace native
