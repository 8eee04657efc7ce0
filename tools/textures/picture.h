// Pictures for the walls: decoding a PNG, JPEG or WebP from memory, and
// scaling it to one 128x128 texture in linear light.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace textures {

inline constexpr int TextureSide = 128;
inline constexpr int TexturePixels = TextureSide * TextureSide;

// Pictures larger than this are refused from their header.
inline constexpr unsigned long MaxSide = 30000;
inline constexpr unsigned long MaxPixels = 100000000;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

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
    std::vector<Rgb> palette;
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
// pixel memory is allocated.
std::optional<Picture> LoadPicture(const std::uint8_t* data, std::size_t size, std::string& error);

enum class Fit { Crop, Stretch };

// One texture: 128x128 RGB, row by row, sRGB.
using TextureRgb = std::array<Rgb, TexturePixels>;

// Scales the picture to 128x128: Crop takes the largest centred square,
// Stretch the whole picture. The filtering is done in linear light with
// premultiplied alpha: area averaging along an axis that shrinks, a
// Mitchell-Netravali cubic along one that grows. Transparent parts are
// then laid over the background colour (in linear light too), and the
// texture is turned as the picture's orientation says (a centred square,
// or the whole picture stretched to a square, turns along with it).
TextureRgb ScalePicture(const Picture& picture, Fit fit, Rgb background);

}  // namespace textures
