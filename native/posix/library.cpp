/*
 * Wraps the dynamic loader: RTLD_NOW resolves symbols while loading, so a library with unmet needs
 * fails in OpenLibrary, not at a later call.
 */
#include "native/library.h"

#include <dlfcn.h>

namespace native {

std::string LibraryFile(const char* name, int version) {
    return "lib" + std::string(name) + ".so." + std::to_string(version);
}

void* OpenLibrary(const std::string& file, std::string& error) {
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) error = dlerror();
    return library;
}

void* LibraryFunction(void* library, const char* name) { return dlsym(library, name); }

}  // namespace native
