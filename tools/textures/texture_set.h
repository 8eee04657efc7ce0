// The program's two data files in memory, and making them from pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "packing/pack.h"
#include "tools/textures/picture.h"

namespace textures {

// Reads picture i (0 based) into bytes, or says why not in error.
using PictureReader = std::function<bool(std::size_t i, std::vector<std::uint8_t>& bytes, std::string& error)>;

struct PackResult {
    packing::TextureSet set;
    // Every picture was a 128x128 palette PNG and all shared one palette:
    // indices and colours were kept as they are, nothing was quantized.
    bool kept = false;
    // The pictures as scaled to 128x128, before quantizing (for comparing).
    std::vector<packing::TextureRgb> scaled;
};

// Makes the texture library and palette from four or five pictures, read
// one at a time through read (so memory holds one decoded picture at a
// time). Texture 4, when no fifth picture is given, is a copy of texture 0.
// On failure returns nothing, with error naming the picture and the
// problem ("NAME: not a PNG, JPEG or WebP picture").
std::optional<PackResult> PackPictures(const std::vector<std::string>& names, const PictureReader& read,
                                       const packing::PackOptions& options, std::string& error);

}  // namespace textures
