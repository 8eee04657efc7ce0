// One palette for all five textures, chosen by libimagequant from the
// colours of all the pictures together, and each texture mapped onto it.
#pragma once

#include <array>
#include <cstdint>

#include "datafiles/data_files.h"
#include "packing/pixels.h"

struct liq_attr;
struct liq_histogram;

namespace packing {

// 256 entries of red, green, blue, each a 6-bit DAC value (0 to 63), as the
// program holds its palette.
using DacPalette = std::array<Rgb, datafiles::PaletteEntries>;

// The colour a 6-bit DAC entry shows, 8 bits a component.
Rgb Widen(Rgb dac);
// The 6-bit DAC entry that shows closest to an 8-bit colour.
Rgb NearestDac(Rgb colour);

// Palette indices of one texture, row by row.
using TextureIndices = std::array<std::uint8_t, TexturePixels>;

// Collects the colours of the textures, then chooses the palette. Entry 0
// is the background (the colour between the walls); entries 1 to 255 are
// chosen for the textures, limited to colours the 6-bit DAC shows.
class PaletteBuilder {
public:
    PaletteBuilder();
    ~PaletteBuilder();
    PaletteBuilder(const PaletteBuilder&) = delete;
    PaletteBuilder& operator=(const PaletteBuilder&) = delete;

    // Adds one texture's colours to the histogram.
    void Add(const TextureRgb& texture);
    // The palette for everything added so far, with background (a DAC
    // entry) at index 0. Entries the textures need no colour for are black.
    DacPalette Choose(Rgb background);

private:
    liq_attr* attr_;
    liq_histogram* histogram_;
};

// Maps a texture onto palette entries 1 to 255 (never 0, the background),
// with libimagequant's dithering unless dither is false. The colours it
// aims at are the ones the DAC shows.
TextureIndices Remap(const TextureRgb& texture, const DacPalette& palette, bool dither);

}  // namespace packing
