// The pixels the packing works in: 8-bit sRGB colours, a picture's decoded
// pixels, and textures of the texture library's size.
#pragma once

#include <array>
#include <cstdint>

#include "datafiles/data_files.h"

namespace packing {

inline constexpr int TextureSide = datafiles::TextureSide;
inline constexpr int TexturePixels = datafiles::TextureBytes;

// Pictures larger than this are refused (from their header, where they are
// decoded).
inline constexpr unsigned long MaxSide = 30000;
inline constexpr unsigned long MaxPixels = 100000000;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// One texture: 128x128 RGB, row by row, sRGB.
using TextureRgb = std::array<Rgb, TexturePixels>;

// How a picture becomes a square texture: Crop takes the largest centred
// square, Stretch the whole picture.
enum class Fit { Crop, Stretch };

// Decoded pixels: width * height of 8-bit sRGB with straight alpha, row by
// row, and how they are turned for showing (an Exif orientation, 1 to 8).
struct Pixels {
    const std::uint8_t* rgba = nullptr;
    int width = 0, height = 0;
    int orientation = 1;
};

}  // namespace packing
