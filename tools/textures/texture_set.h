// The program's two data files in memory, and making them from pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/textures/picture.h"
#include "tools/textures/quantize.h"

namespace textures {

inline constexpr int TextureCount = 5;
inline constexpr std::size_t LibraryBytes = TextureCount * TexturePixels;  // 81920

inline constexpr Rgb NightBlue{0x10, 0x14, 0x28};

// What texlib3.raw and 3.pal hold: five textures of palette indices (texel
// (row v, column u) of texture t is byte t*16384 + v*128 + u) and 256
// 6-bit DAC colours.
struct TextureSet {
    std::vector<std::uint8_t> texels = std::vector<std::uint8_t>(LibraryBytes);
    DacPalette palette{};
};

// 3.pal in the JASC format: "JASC-PAL", "0100", "256", then one line of
// red, green and blue for each entry, each the 8-bit value the DAC entry
// shows (which the program turns back into the same 6-bit value), all
// lines ended by CR LF.
std::string EncodeJascPalette(const DacPalette& palette);

struct PackOptions {
    Fit fit = Fit::Crop;
    Rgb background = NightBlue;  // 8-bit; the nearest DAC colour is used
    bool backgroundGiven = false;
    bool dither = true;
};

// Reads picture i (0 based) into bytes, or says why not in error.
using PictureReader = std::function<bool(std::size_t i, std::vector<std::uint8_t>& bytes, std::string& error)>;

struct PackResult {
    TextureSet set;
    // Every picture was a 128x128 palette PNG and all shared one palette:
    // indices and colours were kept as they are, nothing was quantized.
    bool kept = false;
    // The pictures as scaled to 128x128, before quantizing (for comparing).
    std::vector<TextureRgb> scaled;
};

// Makes the texture library and palette from four or five pictures, read
// one at a time through read (so memory holds one decoded picture at a
// time). Texture 4, when no fifth picture is given, is a copy of texture 0.
// On failure returns nothing, with error naming the picture and the
// problem ("NAME: not a PNG, JPEG or WebP picture").
std::optional<PackResult> PackPictures(const std::vector<std::string>& names, const PictureReader& read,
                                       const PackOptions& options, std::string& error);

}  // namespace textures
