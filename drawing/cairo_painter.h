// A picture drawn into pixels with cairo: anti-aliased lines, fills and
// text, for the map's pictures and the desktop window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/picture.h"

namespace drawing {

// The picture as width x height 8-bit RGB pixels, row by row; empty, with
// error saying why, when cairo cannot draw it.
std::vector<std::uint8_t> RenderRgb(const Picture& picture, std::string& error);

// The picture as a PNG file; on failure says why in error.
bool WritePng(const std::string& path, const Picture& picture, std::string& error);

}  // namespace drawing
