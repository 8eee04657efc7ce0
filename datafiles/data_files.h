// The walk-through's two data files as the tools and front ends know them:
// their names, sizes and layout, and the palette's text. The program itself
// (app/, assets/) opens them by these names and reads them into tables of
// these sizes; data_files.cpp holds the two to each other.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace datafiles {

// The texture library: TextureCount textures of TextureSide by TextureSide
// palette indices, one after the other, each row by row (rows run down the
// wall), with nothing before or after. Texel (row v, column u) of texture t
// is byte t * TextureBytes + v * TextureSide + u.
inline constexpr const char* LibraryName = "texlib3.raw";
inline constexpr int TextureCount = 5;
inline constexpr int TextureSide = 128;
inline constexpr int TextureBytes = TextureSide * TextureSide;    // 16384
inline constexpr int LibraryBytes = TextureCount * TextureBytes;  // 81920

// The palette: a JASC palette of PaletteEntries colours. Its first line is
// exactly JascHeader, then come a version line and a count line, then one
// line of red, green and blue for each entry, each an 8-bit number of which
// the program keeps the top six bits.
inline constexpr const char* PaletteName = "3.pal";
inline constexpr int PaletteEntries = 256;
inline constexpr const char* JascHeader = "JASC-PAL";

// One palette colour, 8 bits a component: red, green, blue.
using Colour8 = std::array<std::uint8_t, 3>;

// The palette's text as we write it: "JASC-PAL", "0100", "256", then "r g b"
// for each entry in decimal, every line ended by CR LF.
std::string JascPalette(const std::array<Colour8, PaletteEntries>& colours);

}  // namespace datafiles
