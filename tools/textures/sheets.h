// A texture library and palette as pictures: each texture as an indexed
// PNG, the palette as swatches, and all five textures on one labelled
// sheet.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/textures/texture_set.h"

namespace textures {

// Texture t as a 128x128 8-bit indexed PNG whose PLTE holds the 256
// palette colours as the DAC shows them.
std::vector<std::uint8_t> TexturePng(const packing::TextureSet& set, int t);

// The 256 colours as a 16x16 grid of swatches, entry 0 at the top left,
// entry 16 below it (RGB PNG).
std::vector<std::uint8_t> PalettePng(const packing::TextureSet& set);

// The five textures side by side, each labelled with where it shows
// (RGB PNG).
std::vector<std::uint8_t> SheetPng(const packing::TextureSet& set);

}  // namespace textures
