#include "frontends/terminal/sixel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "frontends/terminal/paint_support.h"
#include "frontends/terminal/pixel_painter.h"

namespace frontends::terminal {

namespace {

constexpr int Width = pc::ScreenWidth;

// The colours an image uses, numbered in order as its registers.
struct Registers {
    std::array<int, 256> of;           // the register of each DAC colour; -1: unused
    std::array<std::uint8_t, 256> colour{};  // the DAC colour of each register
    int count = 0;
};

Registers NumberColours(const pc::Screen& screen, const PixelPlacement& p, const std::vector<int>& source) {
    Registers regs;
    regs.of.fill(-1);
    auto use = [&regs](std::uint8_t index) {
        if (regs.of[index] < 0) regs.of[index] = regs.count++;
    };
    if (p.Padded()) use(0);
    for (int y = 0; y < p.imageHeight; ++y) {
        int sy = SourceRow(p, y);
        if (sy < 0 || (y > 0 && SourceRow(p, y - 1) == sy)) continue;
        const std::uint8_t* line = screen.pixels + sy * Width;
        for (int x = p.padLeft; x < p.padLeft + p.cropWidth; ++x) use(line[source[x]]);
    }
    for (int i = 0; i < 256; ++i)
        if (regs.of[i] >= 0) regs.colour[regs.of[i]] = static_cast<std::uint8_t>(i);
    return regs;
}

// DCS with the raster attributes (square pixels, the image's size), then
// the registers' colours in percent.
void AppendHeader(std::string& out, const pc::Screen& screen, const PixelPlacement& p, const Registers& regs) {
    out += "\x1bP0;1;0q\"1;1;";
    AppendNumber(out, p.imageWidth);
    out += ';';
    AppendNumber(out, p.imageHeight);
    for (int r = 0; r < regs.count; ++r) {
        const std::uint8_t* dac = screen.dac + regs.colour[r] * 3;
        out += '#';
        AppendNumber(out, r);
        out += ";2";
        for (int c = 0; c < 3; ++c) {
            out += ';';
            AppendNumber(out, (pc::DacTo8Bit(dac[c]) * 100 + 127) / 255);
        }
    }
}

// count sixel characters ch, as a counted run from four on.
void AppendRun(std::string& out, char ch, int count) {
    if (count >= 4) {
        out += '!';
        AppendNumber(out, count);
        out += ch;
    } else {
        out.append(static_cast<std::size_t>(count), ch);
    }
}

// The image one band of six rows at a time: for each colour in it, the
// columns from its first to its last pixel in the band, as sixel characters
// with runs counted.
class BandWriter {
public:
    BandWriter(const pc::Screen& screen, const PixelPlacement& p, const std::vector<int>& source,
               const Registers& regs)
        : screen_(screen), p_(p), source_(source), regs_(regs),
          bits_(static_cast<std::size_t>(regs.count) * p.imageWidth), first_(static_cast<std::size_t>(regs.count)),
          last_(static_cast<std::size_t>(regs.count)), present_(static_cast<std::size_t>(regs.count)) {
        inBand_.reserve(static_cast<std::size_t>(regs.count));
    }

    void Band(std::string& out, int band) {
        inBand_.clear();
        for (int k = 0; k < 6 && band * 6 + k < p_.imageHeight; ++k) Collect(band * 6 + k, k);
        for (std::size_t n = 0; n < inBand_.size(); ++n) {
            AppendColour(out, inBand_[n]);
            // Back to the band's start for the next colour, or on to the next band.
            out += n + 1 < inBand_.size() ? '$' : '-';
        }
    }

private:
    // Image row y, the band's k-th: its pixels' bits in their colours' rows.
    void Collect(int y, int k) {
        const int w = p_.imageWidth;
        int sy = SourceRow(p_, y);
        const std::uint8_t* line = sy >= 0 ? screen_.pixels + sy * Width : nullptr;
        const int* source = source_.data();
        const int* reg = regs_.of.data();
        std::uint8_t* bits = bits_.data();
        int* first = first_.data();
        int* last = last_.data();
        char* present = present_.data();
        const auto bit = static_cast<std::uint8_t>(1 << k);
        for (int x = 0; x < w; ++x) {
            int r = reg[line && source[x] >= 0 ? line[source[x]] : 0];
            if (!present[r]) {
                present[r] = 1;
                inBand_.push_back(r);
                first[r] = last[r] = x;
            } else {
                first[r] = std::min(first[r], x);
                last[r] = std::max(last[r], x);
            }
            bits[static_cast<std::size_t>(r) * w + x] |= bit;
        }
    }

    // Register r's row of the band, which is then cleared for the next one.
    void AppendColour(std::string& out, int r) {
        std::uint8_t* row = bits_.data() + static_cast<std::size_t>(r) * p_.imageWidth;
        const int first = first_[r], last = last_[r];
        out += '#';
        AppendNumber(out, r);
        if (first > 0) AppendRun(out, '?', first);  // empty sixels up to its first column
        int runStart = first;
        for (int x = first + 1; x <= last + 1; ++x) {
            if (x <= last && row[x] == row[runStart]) continue;
            AppendRun(out, static_cast<char>(63 + row[runStart]), x - runStart);
            runStart = x;
        }
        std::fill(row + first, row + last + 1, std::uint8_t{0});
        present_[r] = 0;
    }

    const pc::Screen& screen_;
    const PixelPlacement& p_;
    const std::vector<int>& source_;
    const Registers& regs_;
    std::vector<std::uint8_t> bits_;
    std::vector<int> first_, last_;
    std::vector<char> present_;
    std::vector<int> inBand_;
};

class SixelPainter : public PixelPainter {
public:
    // A limit no smaller than the terminal at start is the terminal's size,
    // not a limit of its own: it grows with the terminal. Sixel images move
    // the cursor below them: the last row stays free so that the screen
    // never scrolls.
    explicit SixelPainter(const TerminalReplies& replies)
        : PixelPainter(OwnLimit(replies) ? replies.sixelWidth : 0, OwnLimit(replies) ? replies.sixelHeight : 0, true,
                       false) {}

    TerminalMode Mode() const override { return TerminalMode::Sixel; }

private:
    static bool OwnLimit(const TerminalReplies& r) {
        return !(r.areaWidth > 0 && r.sixelWidth >= r.areaWidth && r.sixelHeight >= r.areaHeight);
    }

    void Image(std::string& out, const pc::Screen& screen, const PixelPlacement& placement,
               const TerminalGeometry&) override {
        out += EncodeSixel(screen, placement);
    }
};

}  // namespace

std::string EncodeSixel(const pc::Screen& screen, const PixelPlacement& p) {
    std::string out;
    if (p.imageWidth <= 0 || p.imageHeight <= 0) return out;
    std::vector<int> source = SourceColumns(p);
    Registers regs = NumberColours(screen, p, source);
    out.reserve(static_cast<std::size_t>(p.imageWidth) * p.imageHeight / 2);
    AppendHeader(out, screen, p, regs);
    BandWriter bands(screen, p, source, regs);
    for (int band = 0; band * 6 < p.imageHeight; ++band) bands.Band(out, band);
    out += "\x1b\\";
    return out;
}

std::unique_ptr<TerminalPainter> MakeSixelPainter(const TerminalReplies& replies) {
    return std::make_unique<SixelPainter>(replies);
}

}  // namespace frontends::terminal
