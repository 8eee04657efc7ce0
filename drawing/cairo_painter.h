// A picture drawn into pixels with cairo: anti-aliased lines, fills and
// text, for the map's pictures and the desktop window. The text is drawn
// in DejaVu Sans from its files (drawing/font_files.h) through FreeType,
// once the front end has found their folder (UseFontFolder); it never asks
// the system which fonts it has. A build without cairo (PILLARS_MAP off)
// has a painter that draws nothing and says so (no_painter.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/picture.h"

namespace drawing {

// Whether pictures can be painted: false, with why, in a build without cairo
// or where cairo cannot be loaded.
bool CanPaint(std::string& why);

// Draws the text of every later picture with the font files in folder.
// False, with why (the file and what is wrong with it), when either cannot
// be read: the text is then drawn in cairo's built-in font, as it is
// before the first call; plainer, but legible and the same everywhere, and
// it needs no font of the system's.
bool UseFontFolder(const std::string& folder, std::string& why);

// The picture as width x height 8-bit RGB pixels, row by row; empty, with
// error saying why, when cairo cannot draw it.
std::vector<std::uint8_t> RenderRgb(const Picture& picture, std::string& error);

// The picture as a PNG file; on failure says why in error.
bool WritePng(const std::string& path, const Picture& picture, std::string& error);

}  // namespace drawing
