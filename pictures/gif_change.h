// How a clip's next frame differs from what the clip shows: where its
// colours changed, how many runs of one index its image would have with and
// without the unchanged pixels made transparent, and an index free for
// transparency. For the clip writer (gif.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pictures {

using Palette = std::array<std::uint32_t, 256>;  // 0xRRGGBB

// The colours of a DAC (6-bit values widened as a PNG of the frame shows
// them).
Palette PaletteOf(const std::uint8_t* dac);

// Whether no two entries of the palette show the same colour.
bool AllDistinct(const Palette& palette);

struct Rect {
    int left, top, width, height;
};

// A frame (palette indices and their colours) beside the frame on show;
// both width x height, row by row.
struct FramePair {
    const std::uint8_t* frame;
    const Palette* palette;
    const std::uint8_t* shown;
    const Palette* shownPalette;
    int width, height;
    // The palettes are one and the same and show no colour twice, so a
    // pixel's colour changed exactly where its index did.
    bool byIndex;
};

// The smallest rectangle holding every pixel whose colour changed; nothing
// when none did.
std::optional<Rect> ChangedRect(const FramePair& pair);

// The runs of one index in the rectangle's image, row after row, as it is
// written opaque and with every unchanged pixel given one index of its own.
struct RunCounts {
    std::uint64_t opaque = 0, transparent = 0;
};
RunCounts CountRuns(const FramePair& pair, Rect rect);

// The highest index that no changed pixel of the rectangle uses, or -1.
int FreeIndex(const FramePair& pair, Rect rect);

// Row y of the rectangle as written, each pixel scale times: the frame's
// indices, the unchanged ones as transparent (unless that is -1).
void ImageRow(const FramePair& pair, Rect rect, int y, int transparent, int scale, std::uint8_t* row);

// Whether the frames show the same colours at every pixel.
bool SameColours(const FramePair& pair);

}  // namespace pictures
