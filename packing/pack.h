// The packing itself, from pixels to the two data files: one palette for
// all the textures, and each texture mapped onto it. pillars-textures
// (tools/textures) decodes the pictures, scales them (scale.h) and calls
// this; the page's packing module (web/pack) does the same with pixels its
// browser decoded. Nothing here reads or writes files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/data_files.h"
#include "packing/pixels.h"
#include "packing/quantize.h"

namespace packing {

inline constexpr Rgb NightBlue{0x10, 0x14, 0x28};

// What texlib3.raw and 3.pal hold (datafiles/data_files.h): the textures'
// palette indices and 256 6-bit DAC colours.
struct TextureSet {
    std::vector<std::uint8_t> texels = std::vector<std::uint8_t>(datafiles::LibraryBytes);
    DacPalette palette{};
};

// 3.pal's text (datafiles::JascPalette) with each entry the 8-bit value the
// DAC entry shows, which the program turns back into the same 6-bit value.
std::string EncodeJascPalette(const DacPalette& palette);

struct PackOptions {
    Fit fit = Fit::Crop;
    Rgb background = NightBlue;  // 8-bit; the nearest DAC colour is used
    bool backgroundGiven = false;
    bool dither = true;
};

// The colour that shows under transparent parts: the background's nearest
// DAC entry, as the DAC shows it.
Rgb ShownBackground(const PackOptions& options);

// The texture library and palette from four or five scaled textures, in
// order (0 the room, 1 and 2 the first two pillars, 3 the other two, 4
// unused). Texture 4, when only four are given, is a copy of texture 0.
TextureSet PackTextures(const std::vector<TextureRgb>& textures, const PackOptions& options);

}  // namespace packing
