#include "drawing/cairo_library.h"

#include <dlfcn.h>

#include <mutex>

namespace drawing {

namespace {

// The libraries, as the system names them.
constexpr const char* CairoLibrary = "libcairo.so.2";
constexpr const char* FreeTypeLibrary = "libfreetype.so.6";

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Every function of the table from the two libraries; false when one is
// missing.
bool FindAll(void* cairo, void* freeType, Cairo& found) {
    bool complete = true;
#define PILLARS_FIND_CAIRO(name) complete = Find(cairo, #name, found.name) && complete;
#define PILLARS_FIND_FREETYPE(name) complete = Find(freeType, #name, found.name) && complete;
    PILLARS_CAIRO_FUNCTIONS(PILLARS_FIND_CAIRO)
    PILLARS_FREETYPE_FUNCTIONS(PILLARS_FIND_FREETYPE)
#undef PILLARS_FIND_CAIRO
#undef PILLARS_FIND_FREETYPE
    return Find(cairo, "cairo_ft_font_face_create_for_ft_face", found.cairo_ft_font_face_create_for_ft_face) &&
           complete;
}

}  // namespace

const Cairo* LoadCairo(std::string& error) {
    static Cairo cairo;
    static std::string failure;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        void* library = dlopen(CairoLibrary, RTLD_NOW | RTLD_LOCAL);
        void* freeType = library ? dlopen(FreeTypeLibrary, RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (!freeType) {
            failure = dlerror();
            return;
        }
        Cairo found;
        if (!FindAll(library, freeType, found)) {
            failure = std::string(CairoLibrary) + " or " + FreeTypeLibrary + " lacks a function";
            return;
        }
        cairo = found;
    });
    if (!failure.empty()) {
        error = "cannot draw the map: " + failure;
        return nullptr;
    }
    return &cairo;
}

}  // namespace drawing
