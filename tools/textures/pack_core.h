// The packing itself, from pixels to the two data files: scaling each
// picture to a texture, one palette for all of them, and each texture mapped
// onto it. pillars-textures pack decodes the pictures and calls this; the
// web page's packing module, built from the same sources, hands it the
// pixels its browser decoded. Nothing here reads or writes files.
#pragma once

#include <cstdint>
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

// Decoded pixels: width * height of 8-bit sRGB with straight alpha, row by
// row, and how they are turned for showing (an Exif orientation, 1 to 8).
struct Pixels {
    const std::uint8_t* rgba = nullptr;
    int width = 0, height = 0;
    int orientation = 1;
};

// ScalePicture's work on bare pixels.
TextureRgb ScalePixels(const Pixels& pixels, Fit fit, Rgb background);

// The colour that shows under transparent parts: the background's nearest
// DAC entry, as the DAC shows it.
Rgb ShownBackground(const PackOptions& options);

// The texture library and palette from four or five scaled textures, in
// order (0 the room, 1 and 2 the first two pillars, 3 the other two, 4
// unused). Texture 4, when only four are given, is a copy of texture 0.
TextureSet PackTextures(const std::vector<TextureRgb>& textures, const PackOptions& options);

}  // namespace textures
