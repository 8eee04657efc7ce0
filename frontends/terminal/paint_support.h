// What the painters share: numbers and cursor moves as bytes, the screen's
// colours in 8 bits, and the frame a painter showed last.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/colours.h"
#include "platform/host.h"

namespace frontends::terminal {

// The DAC's 256 colours as 0xRRGGBB.
inline std::array<std::uint32_t, 256> Colours(const pc::Screen& screen) {
    return pictures::PaletteColours(screen.dac, pictures::Rgb32);
}

inline void AppendNumber(std::string& out, long value) {
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The cursor to row, col (0-based).
inline void MoveTo(std::string& out, int row, int col) {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, col + 1);
    out += 'H';
}

// The frame a painter showed last, to tell whether a new one differs.
class ShownFrame {
public:
    bool Same(const pc::Screen& screen) const {
        return !pixels_.empty() && std::equal(pixels_.begin(), pixels_.end(), screen.pixels) &&
               std::equal(dac_.begin(), dac_.end(), screen.dac);
    }
    void Keep(const pc::Screen& screen) {
        pixels_.assign(screen.pixels, screen.pixels + pc::ScreenWidth * pc::ScreenHeight);
        std::copy(screen.dac, screen.dac + dac_.size(), dac_.begin());
    }
    void Forget() { pixels_.clear(); }

private:
    std::vector<std::uint8_t> pixels_;
    std::array<std::uint8_t, 768> dac_{};
};

}  // namespace frontends::terminal
