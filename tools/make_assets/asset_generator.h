// Our own data files for the walk-through, drawn entirely by code: the texture
// library "texlib3.raw" and the palette "3.pal".
//
// Everything here is integer arithmetic with fixed seeds, so the bytes are the
// same on every run, compiler and machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/data_files.h"

namespace assetgen {

// One palette entry, 8 bits a component. Only the top 6 bits reach the
// screen; the low two repeat the top two so that 63 becomes 255.
struct Rgb {
    std::uint8_t R, G, B;
};
using Palette = std::array<Rgb, datafiles::PaletteEntries>;

// Palette index 0 is the night behind the walls; 1 to 15 are plain test-card
// colours; the rest are shading ramps, dark to light.
enum class Ramp {
    Limestone,   // warm grey: the room's ashlar
    Sandstone,   // honey: mouldings, the zigzag pillars
    Terracotta,  // red-brown: the frieze ground
    Marble,      // grey to white: the fluted pillar
    Verde,       // deep to pale green: the spiral pillar
    Slate,       // blue-grey: the skirting
    Lapis,       // blue
    Gold,        // brass to pale gold (16 shades)
};
inline constexpr int RampCount = 8;

struct RampRange {
    int First;  // palette index of the darkest shade
    int Count;  // number of shades
};
RampRange RampIndices(Ramp ramp);

// The palette index of shade `level` (0 = darkest) of a ramp; levels outside
// the ramp are clamped to its ends.
std::uint8_t Shade(Ramp ramp, int level);

Palette MakePalette();

// The palette as 3.pal's text (datafiles::JascPalette).
std::string FormatJascPalette(const Palette& palette);

// The five textures, 128x128 each, row by row (rows run down the wall).
//   0: the room wall: ashlar under a meander frieze, on a slate skirting
//   1: a fluted white marble column (pillar 1)
//   2: a green marble column wound with a gold ribbon (pillar 2)
//   3: a sandstone column carved with zigzags (pillars 3 and 4)
//   4: a test card with numbered columns
std::vector<std::uint8_t> MakeTextureLibrary();

// Writes DIR/texlib3.raw and DIR/3.pal as a pair, through output/: both
// new, or on any failure both as they were; a pair already there is
// replaced. On failure returns false with error naming the file or folder
// and the reason.
bool WriteAssets(const std::string& dir, std::string& error);

// Integer helpers, exposed for the tests.

// Sine of an angle given in 1/4096 of a turn, scaled by 4096 (Bhaskara's
// rational approximation; within 0.2% of the true value).
int ISin(int angle);
int ICos(int angle);

}  // namespace assetgen
