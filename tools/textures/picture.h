// Pictures for the walls: decoding a PNG, JPEG or WebP from memory, and
// scaling it to one 128x128 texture in linear light.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "packing/pixels.h"

namespace textures {

// A decoded picture: 8-bit sRGB with straight alpha. A palette PNG also
// keeps its indices and palette as stored.
struct Picture {
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    using Buffer = std::unique_ptr<std::uint8_t[], Free>;

    std::string format;  // "PNG", "JPEG" or "WebP"
    int width = 0, height = 0;
    Buffer rgba;      // width * height * 4
    Buffer indices;   // width * height, palette PNGs only
    std::vector<packing::Rgb> palette;
    bool paletteHasAlpha = false;
    // How the stored pixels are turned for showing, as Exif numbers it: 1
    // as stored, 2 mirrored, 3 half a turn, 4 mirrored upside down, 5
    // mirrored along the diagonal, 6 a quarter turn clockwise, 7 mirrored
    // along the other diagonal, 8 a quarter turn anticlockwise. JPEGs from
    // cameras say it; other pictures are shown as stored.
    int orientation = 1;
};

// Decodes a picture, recognised by its content. On failure returns nothing
// and sets error to the reason, without the file name: "not a PNG, JPEG or
// WebP picture", "too large: 40000x100 pixels (...)", "damaged or
// truncated PNG: ...". The size is checked from the header before any
// pixel memory is allocated (packing::MaxSide, packing::MaxPixels).
std::optional<Picture> LoadPicture(const std::uint8_t* data, std::size_t size, std::string& error);

// The picture scaled to one texture, turned as its orientation says
// (packing::ScalePixels).
packing::TextureRgb ScalePicture(const Picture& picture, packing::Fit fit, packing::Rgb background);

}  // namespace textures
