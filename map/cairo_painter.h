// The overhead map drawn into pixels with cairo: anti-aliased lines, fills
// and text, for pictures and the desktop window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "map/picture.h"

namespace frontend {

// The picture as width x height 8-bit RGB pixels, row by row; empty, with
// error saying why, when cairo cannot draw it.
std::vector<std::uint8_t> RenderMapRgb(const MapPicture& picture, std::string& error);

// The picture as a PNG file; on failure says why in error.
bool WriteMapPng(const std::string& path, const MapPicture& picture, std::string& error);

}  // namespace frontend
