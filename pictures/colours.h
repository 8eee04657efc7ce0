// The palette as the colours a front end shows: each 6-bit DAC value
// widened to 8 bits (pc::DacTo8Bit), every entry packed as the picture it
// goes into wants it. Header only, for the page's host as well.
#pragma once

#include <array>
#include <cstdint>

#include "platform/host.h"

namespace pictures {

// Where a 32-bit pixel keeps its red, green and blue bytes, and the bits
// it has set beside them.
struct PixelLayout {
    int redShift, greenShift, blueShift;
    std::uint32_t rest;
};

inline constexpr PixelLayout OpaqueArgb{16, 8, 0, 0xFF000000u};  // 0xAARRGGBB, opaque
inline constexpr PixelLayout Rgb32{16, 8, 0, 0};                 // 0x00RRGGBB
inline constexpr PixelLayout OpaqueRgbaBytes{0, 8, 16, 0xFF000000u};  // R, G, B, A in memory (little-endian)

// The 256 colours of a DAC (768 6-bit values: red, green, blue each) as
// pixels of the given layout.
inline std::array<std::uint32_t, 256> PaletteColours(const std::uint8_t* dac, PixelLayout layout) {
    std::array<std::uint32_t, 256> colour;
    for (int i = 0; i < 256; ++i)
        colour[i] = layout.rest | std::uint32_t{pc::DacTo8Bit(dac[i * 3])} << layout.redShift |
                    std::uint32_t{pc::DacTo8Bit(dac[i * 3 + 1])} << layout.greenShift |
                    std::uint32_t{pc::DacTo8Bit(dac[i * 3 + 2])} << layout.blueShift;
    return colour;
}

// The 256 colours of a DAC as 8-bit red, green and blue.
inline std::array<std::array<std::uint8_t, 3>, 256> PaletteRgb(const std::uint8_t* dac) {
    std::array<std::array<std::uint8_t, 3>, 256> colour;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) colour[i][c] = pc::DacTo8Bit(dac[i * 3 + c]);
    return colour;
}

}  // namespace pictures
