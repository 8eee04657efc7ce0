/*
 * Compares a new frame with the one on show and prepares the image that turns one into the other.
 * The test beneath is whether a pixel's colour changed, made on the indices alone when byIndex is
 * set and through both palettes otherwise. ChangedRect comes first, as the run counts, the free
 * index and the written rows are worked out for a rectangle inside the frame. Nothing is kept
 * between calls.
 */
#include "pictures/gif_change.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/host.h"

namespace pictures {

namespace {

// Eight pixels at once, as one word: the comparisons below work on every
// byte of it alike.
std::uint64_t Load8(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Adding 0x7F to a byte's low seven bits carries into its top bit unless they are all zero, and at
// most gives 0xFE, so no byte spills into the next. Or-ing x back in catches a byte of 0x80, whose
// low bits are zero.
constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t High = ~Low7;

// The top bit of every byte of x that is not zero, and nothing else.
std::uint64_t NonZeroBytes(std::uint64_t x) { return (((x & Low7) + Low7) | x) & High; }

// How many bytes of x, which has at most the top bit of each, have it.
std::uint64_t CountBytes(std::uint64_t x) { return ((x >> 7) * 0x0101010101010101u) >> 56; }

constexpr bool LittleEndian = std::endian::native == std::endian::little;

std::size_t At(const FramePair& pair, int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(pair.width) + static_cast<std::size_t>(x);
}

// Two indices of the same colour count as unchanged, and one index whose colour differs between
// the palettes counts as changed.
bool Changed(const FramePair& pair, std::size_t i) {
    if (pair.byIndex) return pair.frame[i] != pair.shown[i];
    return (*pair.palette)[pair.frame[i]] != (*pair.shownPalette)[pair.shown[i]];
}

// The first and the last changed pixel of row y, or nothing.
std::optional<std::pair<int, int>> ChangedSpan(const FramePair& pair, int y) {
    const std::uint8_t* row = pair.frame + At(pair, 0, y);
    const std::uint8_t* shown = pair.shown + At(pair, 0, y);
    const std::size_t base = At(pair, 0, y);
    const int width = pair.width;
    int first = 0;
    if (pair.byIndex && LittleEndian) {
        while (first + 8 <= width && Load8(row + first) == Load8(shown + first)) first += 8;
    }
    while (first < width && !Changed(pair, base + static_cast<std::size_t>(first))) ++first;
    if (first == width) return std::nullopt;
    int end = width;  // one past the last
    // The words stay to the right of first, which is known to have changed. With width 20 and only
    // pixel 3 changed, end goes from 20 to 12 to 4, and the span is 3 to 3.
    if (pair.byIndex && LittleEndian) {
        while (end - 8 > first && Load8(row + end - 8) == Load8(shown + end - 8)) end -= 8;
    }
    while (end - 1 > first && !Changed(pair, base + static_cast<std::size_t>(end - 1))) --end;
    return std::pair<int, int>{first, end - 1};
}

// The runs' ends between pixels i - 1 and i of the image, for i from
// from to to (exclusive), all in one row.
void CountEnds(const FramePair& pair, std::size_t from, std::size_t to, RunCounts& counts) {
    const std::uint8_t* frame = pair.frame;
    const std::uint8_t* shown = pair.shown;
    std::size_t i = from;
    if (pair.byIndex) {
        // The words one pixel back put each pixel's left neighbour in the same byte, so from must
        // be at least 1. Only marked bytes are counted, so the byte order does not matter.
        for (; i + 8 <= to; i += 8) {
            const std::uint64_t now = Load8(frame + i), before = Load8(frame + i - 1);
            const std::uint64_t differ = NonZeroBytes(now ^ before);
            const std::uint64_t changed = NonZeroBytes(now ^ Load8(shown + i));
            const std::uint64_t changedBefore = NonZeroBytes(before ^ Load8(shown + i - 1));
            // Transparent, two pixels differ unless both are unchanged, or
            // both changed to the same index.
            const std::uint64_t differT = (changed | changedBefore) & ~(changed & changedBefore & ~differ);
            // The multiplication in CountBytes sums the eight marks into the top byte, which holds
            // at most 8.
            counts.opaque += CountBytes(differ);
            counts.transparent += CountBytes(differT);
        }
    }
    for (; i < to; ++i) {
        const bool differ = frame[i] != frame[i - 1];
        const bool changed = Changed(pair, i), changedBefore = Changed(pair, i - 1);
        counts.opaque += differ;
        // A changed 7 beside an unchanged 7 is no end when opaque but is one when transparent, so
        // transparency can also cost runs.
        counts.transparent += (changed || changedBefore) && !(changed && changedBefore && !differ);
    }
}

}  // namespace

Palette PaletteOf(const std::uint8_t* dac) {
    Palette palette;
    for (int i = 0; i < 256; ++i)
        palette[i] = std::uint32_t{pc::DacTo8Bit(dac[i * 3])} << 16 |
                     std::uint32_t{pc::DacTo8Bit(dac[i * 3 + 1])} << 8 | pc::DacTo8Bit(dac[i * 3 + 2]);
    return palette;
}

// Sorts a copy, since the caller's order is what ties colours to indices; equal colours then stand
// side by side.
bool AllDistinct(const Palette& palette) {
    Palette sorted = palette;
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
}

// Spans 5 to 9 in row 2 and 3 to 6 in row 4 give left 3, top 2, width 7 and height 3.
std::optional<Rect> ChangedRect(const FramePair& pair) {
    int left = pair.width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < pair.height; ++y) {
        const auto span = ChangedSpan(pair, y);
        if (!span) continue;
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, span->first);
        right = std::max(right, span->second);
    }
    if (top < 0) return std::nullopt;
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

// Counts the ends between runs, one less than the runs themselves: 4 4 7 gives 1. Both counts are
// short by the same one, so comparing them still holds.
RunCounts CountRuns(const FramePair& pair, Rect rect) {
    RunCounts counts;
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
        const std::size_t start = At(pair, rect.left, y);
        if (y > rect.top) {
            // The row goes on from the end of the one before.
            const std::size_t before = At(pair, rect.left + rect.width - 1, y - 1);
            const bool changed = Changed(pair, start), changedBefore = Changed(pair, before);
            const bool differ = pair.frame[start] != pair.frame[before];
            counts.opaque += differ;
            counts.transparent += (changed || changedBefore) && !(changed && changedBefore && !differ);
        }
        // The row's first pixel was dealt with above or begins the image; a width of 1 leaves
        // nothing to count.
        CountEnds(pair, start + 1, start + static_cast<std::size_t>(rect.width), counts);
    }
    return counts;
}

int FreeIndex(const FramePair& pair, Rect rect) {
    // Unchanged pixels do not mark their index, as they would be written transparent.
    std::array<bool, 256> used{};
    for (int y = rect.top; y < rect.top + rect.height; ++y)
        for (int x = rect.left; x < rect.left + rect.width; ++x)
            if (const std::size_t i = At(pair, x, y); Changed(pair, i)) used[pair.frame[i]] = true;
    for (int i = 255; i >= 0; --i)
        if (!used[static_cast<std::size_t>(i)]) return i;
    return -1;
}

// Writes rect.width x scale bytes, widening only across: at scale 3, pixel 2 fills row[6] to
// row[8].
void ImageRow(const FramePair& pair, Rect rect, int y, int transparent, int scale, std::uint8_t* row) {
    const std::size_t start = At(pair, rect.left, y);
    for (int x = 0; x < rect.width; ++x) {
        const std::size_t i = start + static_cast<std::size_t>(x);
        std::uint8_t index = pair.frame[i];
        if (transparent >= 0 && !Changed(pair, i)) index = static_cast<std::uint8_t>(transparent);
        std::fill_n(row + static_cast<std::size_t>(x) * static_cast<std::size_t>(scale), scale, index);
    }
}

bool SameColours(const FramePair& pair) {
    const std::size_t size = static_cast<std::size_t>(pair.width) * static_cast<std::size_t>(pair.height);
    if (*pair.palette == *pair.shownPalette && std::memcmp(pair.frame, pair.shown, size) == 0) return true;
    // With byIndex the palettes are the same, so it was an index that differed, and with it a
    // colour.
    if (pair.byIndex) return false;
    for (std::size_t i = 0; i < size; ++i)
        if (Changed(pair, i)) return false;
    return true;
}

}  // namespace pictures
