/*
 * Loads cairo and FreeType at run time and fills one table of their functions for the whole
 * process. The first call of LoadCairo does the work; later ones get the same table or the same
 * reason for failure. The names come from the header's macro lists, so a function added there is
 * both declared and looked up.
 */
#include "drawing/cairo_library.h"

#include <mutex>

#include "native/library.h"

namespace drawing {

namespace {

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    // The cast takes its type from the table's field; nothing checks it against the library.
    function = reinterpret_cast<Function>(native::LibraryFunction(library, name));
    return function != nullptr;
}

// Every function of the table from the two libraries; false when one is
// missing.
bool FindAll(void* cairo, void* freeType, Cairo& found) {
    bool complete = true;
// Find stands before && so that it runs even after an earlier function was missing.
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
        // The libraries as the system names them (libcairo.so.2,
        // libcairo-2.dll).
        const std::string cairoFile = native::LibraryFile("cairo", 2), freeTypeFile = native::LibraryFile("freetype", 6);
        void* library = native::OpenLibrary(cairoFile, failure);
        // Tried only once cairo is open, so failure keeps the reason for the first library that
        // would not load.
        void* freeType = library ? native::OpenLibrary(freeTypeFile, failure) : nullptr;
        if (!freeType) return;
        // Filled apart from the shared table, which therefore never holds an incomplete set.
        Cairo found;
        if (!FindAll(library, freeType, found)) {
            failure = cairoFile + " or " + freeTypeFile + " lacks a function";
            return;
        }
        cairo = found;
    });
    // An empty failure is what marks success, so each way out above that fails has to leave a
    // reason in it.
    if (!failure.empty()) {
        error = "cannot draw the map: " + failure;
        return nullptr;
    }
    return &cairo;
}

}  // namespace drawing
