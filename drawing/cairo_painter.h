// A picture drawn into pixels with cairo: anti-aliased lines, fills and
// text, for the map's pictures and the desktop window. A build without
// cairo (PILLARS_MAP off) has a painter that draws nothing and says so
// (no_painter.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/picture.h"

namespace drawing {

// Whether pictures can be painted: false, with why, in a build without cairo
// or where cairo cannot be loaded.
bool CanPaint(std::string& why);

// The picture as width x height 8-bit RGB pixels, row by row; empty, with
// error saying why, when cairo cannot draw it.
std::vector<std::uint8_t> RenderRgb(const Picture& picture, std::string& error);

// The picture as a PNG file; on failure says why in error.
bool WritePng(const std::string& path, const Picture& picture, std::string& error);

}  // namespace drawing
