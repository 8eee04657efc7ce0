// The painter's two faces, regular and bold, read from the font files by
// FreeType (UseFontFolder in cairo_painter.h) and handed to cairo, which
// draws with them without asking the system for fonts. Safe to use from
// several threads: cairo locks each face while it draws with it.
#pragma once

#include <cairo.h>

namespace drawing {

// The faces for one picture, each a reference of its own; null when no
// font folder has been read (the text then takes cairo's built-in font).
struct FontFaces {
    cairo_font_face_t* regular = nullptr;
    cairo_font_face_t* bold = nullptr;

    FontFaces() = default;
    FontFaces(const FontFaces&) = delete;
    FontFaces& operator=(const FontFaces&) = delete;
    ~FontFaces();
};

// The faces UseFontFolder read last, for a picture about to be drawn.
void TakeFontFaces(FontFaces& faces);

// From the first call on, cairo's caches, the faces and FreeType are given
// back when the process ends, so that leak checkers see every allocation
// freed.
void ReleaseFontsAtExit();

}  // namespace drawing
