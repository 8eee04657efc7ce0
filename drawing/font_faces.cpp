#include "drawing/font_faces.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "drawing/cairo_library.h"
#include "drawing/cairo_painter.h"
#include "drawing/font_files.h"
#include "native/files.h"
#include "native/paths.h"

namespace drawing {

namespace {

// FreeType's library, made on first use. FreeType lets threads share one
// as long as faces are made and given back one at a time: under this lock.
std::mutex libraryLock;
FT_Library library = nullptr;

// The faces UseFontFolder read last (null: none).
std::mutex facesLock;
cairo_font_face_t* regularFace = nullptr;
cairo_font_face_t* boldFace = nullptr;

// Ties a FreeType face to the cairo face made from it: cairo gives the
// FreeType face back once it has dropped the last reference to its own.
const cairo_user_data_key_t FaceKey{};

// The libraries, loaded before any face is made.
const Cairo& Loaded() {
    std::string error;
    return *LoadCairo(error);
}

void DoneFace(void* face) {
    std::lock_guard<std::mutex> hold(libraryLock);
    Loaded().FT_Done_Face(static_cast<FT_Face>(face));
}

void DropFaces(cairo_font_face_t* regular, cairo_font_face_t* bold) {
    if (regular) Loaded().cairo_font_face_destroy(regular);
    if (bold) Loaded().cairo_font_face_destroy(bold);
}

// When the process ends: the faces, then cairo's caches (which hold the
// faces' last references, and so give back FreeType's faces), then
// FreeType, so that leak checkers see every allocation freed.
void ReleaseAll() {
    std::string error;
    const Cairo* c = LoadCairo(error);
    if (!c) return;
    cairo_font_face_t *regular = nullptr, *bold = nullptr;
    {
        std::lock_guard<std::mutex> hold(facesLock);
        std::swap(regular, regularFace);
        std::swap(bold, boldFace);
    }
    DropFaces(regular, bold);
    c->cairo_debug_reset_static_data();
    std::lock_guard<std::mutex> hold(libraryLock);
    if (library) c->FT_Done_FreeType(library);
    library = nullptr;
}

// The FreeType face of the font file at path; null, with why, when it
// cannot be read.
FT_Face ReadFreeTypeFace(const Cairo& c, const std::string& path, std::string& why) {
    // FreeType's own errors do not tell a missing file from a bad one.
    // The file is read by the program (by its name in UTF-16 on Windows,
    // which FreeType's own opening would not find) and handed to FreeType,
    // which keeps the bytes for as long as the face lives.
    std::FILE* file = native::OpenFile(path, "rb");
    if (!file) {
        why = path + ": " + std::strerror(errno);
        return nullptr;
    }
    auto* bytes = new std::vector<unsigned char>;
    unsigned char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes->size() < (64u << 20))
        bytes->insert(bytes->end(), buffer, buffer + n);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        why = path + ": " + std::strerror(errno ? errno : EIO);
        delete bytes;
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(libraryLock);
    if (!library && c.FT_Init_FreeType(&library) != 0) {
        library = nullptr;
        why = "FreeType cannot start";
        delete bytes;
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_Error error = c.FT_New_Memory_Face(library, bytes->data(), static_cast<FT_Long>(bytes->size()), 0, &face)) {
        delete bytes;
        why = path + ": not a font file FreeType reads (its error " + std::to_string(error) + ")";
        return nullptr;
    }
    // The bytes go with the face.
    face->generic.data = bytes;
    face->generic.finalizer = [](void* object) {
        auto* done = static_cast<FT_Face>(object);
        delete static_cast<std::vector<unsigned char>*>(done->generic.data);
    };
    return face;
}

// The cairo face of the font file at path; null, with why, when it cannot
// be read.
cairo_font_face_t* ReadFace(const Cairo& c, const std::string& path, std::string& why) {
    FT_Face face = ReadFreeTypeFace(c, path, why);
    if (!face) return nullptr;
    cairo_font_face_t* cairoFace = c.cairo_ft_font_face_create_for_ft_face(face, 0);
    if (c.cairo_font_face_set_user_data(cairoFace, &FaceKey, face, &DoneFace) != CAIRO_STATUS_SUCCESS) {
        c.cairo_font_face_destroy(cairoFace);
        DoneFace(face);
        why = path + ": cairo cannot draw with it";
        return nullptr;
    }
    return cairoFace;
}

}  // namespace

void ReleaseFontsAtExit() {
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(&ReleaseAll); });
}

bool UseFontFolder(const std::string& folder, std::string& why) {
    const Cairo* c = LoadCairo(why);
    if (!c) return false;
    ReleaseFontsAtExit();
    cairo_font_face_t* regular = ReadFace(*c, native::JoinPath(folder, RegularFontFile), why);
    cairo_font_face_t* bold = regular ? ReadFace(*c, native::JoinPath(folder, BoldFontFile), why) : nullptr;
    if (!bold) {
        DropFaces(regular, nullptr);
        regular = nullptr;
    }
    const bool read = bold != nullptr;
    {
        std::lock_guard<std::mutex> hold(facesLock);
        std::swap(regular, regularFace);
        std::swap(bold, boldFace);
    }
    // The faces read before, which pictures being drawn may still hold.
    DropFaces(regular, bold);
    return read;
}

void TakeFontFaces(FontFaces& faces) {
    std::lock_guard<std::mutex> hold(facesLock);
    faces.regular = regularFace ? Loaded().cairo_font_face_reference(regularFace) : nullptr;
    faces.bold = boldFace ? Loaded().cairo_font_face_reference(boldFace) : nullptr;
}

FontFaces::~FontFaces() { DropFaces(regular, bold); }

}  // namespace drawing
