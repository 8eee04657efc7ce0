/*
 * Turns a screen into one string of escape sequences and characters that redraws every cell of the
 * given area. DrawTerminalFrame scales the picture by looking up a source column and row for each
 * picture pixel, pairs two pixel rows per terminal row, and hands each pair to HalfBlockWriter.
 * The writer remembers the last foreground and background it sent, so cells must reach it in the
 * order they appear in the output. Nothing is kept between frames.
 */
#include "frontends/terminal/half_blocks.h"

#include <array>
#include <cstdint>
#include <vector>

#include "frontends/terminal/paint_support.h"
#include "frontends/terminal/painter.h"
#include "frontends/terminal/placement.h"

namespace frontends::terminal {

namespace {

constexpr int Width = pc::ScreenWidth, Height = pc::ScreenHeight;

constexpr char UpperHalfBlock[] = "\xe2\x96\x80";  // U+2580

struct Digits {
    char text[4];
    std::uint8_t length;
};

constexpr auto MakeDigits() {
    std::array<Digits, 256> table{};
    for (int v = 0; v < 256; ++v) {
        Digits& d = table[v];
        if (v >= 100) d.text[d.length++] = static_cast<char>('0' + v / 100);
        // The second division drops the hundreds: 105 gives 105 / 10 % 10 = 0, so its zero is kept
        // and the text is "105".
        if (v >= 10) d.text[d.length++] = static_cast<char>('0' + v / 10 % 10);
        d.text[d.length++] = static_cast<char>('0' + v % 10);
    }
    return table;
}
constexpr auto DecimalDigits = MakeDigits();

// Writes cells, sending each colour only when it differs from the one the
// terminal has.
class HalfBlockWriter {
public:
    explicit HalfBlockWriter(std::string& out) : out_(out) {}

    void MoveTo(int row) {
        out_ += "\x1b[";
        AppendNumber(out_, row + 1);
        out_ += ";1H";
    }
    // One cell: colour upper over colour lower.
    void Cell(std::uint32_t upper, std::uint32_t lower) {
        // The foreground is neither sent nor forgotten here, so a later half block can still rely
        // on it.
        if (upper == lower) {
            // A blank shows only its background.
            if (bg_ != lower) {
                Sgr(nullptr, &lower);
            }
            out_ += ' ';
            return;
        }
        bool fg = fg_ != upper, bg = bg_ != lower;
        if (fg || bg) Sgr(fg ? &upper : nullptr, bg ? &lower : nullptr);
        out_ += UpperHalfBlock;
    }

private:
    // Wider than any 32-bit colour, so the first comparison always differs and the colour is sent.
    static constexpr std::uint64_t Unknown = ~std::uint64_t{0};

    void Colour(std::uint32_t rgb) {
        for (int shift : {16, 8, 0}) {
            out_ += ';';
            const Digits& d = DecimalDigits[(rgb >> shift) & 0xFF];
            out_.append(d.text, d.length);
        }
    }
    void Sgr(const std::uint32_t* fg, const std::uint32_t* bg) {
        out_ += "\x1b[";
        if (fg) {
            out_ += "38;2";
            Colour(*fg);
            fg_ = *fg;
        }
        if (bg) {
            // Both colours share one sequence, so the second needs a leading semicolon.
            out_ += fg ? ";48;2" : "48;2";
            Colour(*bg);
            bg_ = *bg;
        }
        out_ += 'm';
    }

    std::string& out_;
    std::uint64_t fg_ = Unknown, bg_ = Unknown;
};

class HalfBlockPainter : public TerminalPainter {
public:
    TerminalMode Mode() const override { return TerminalMode::HalfBlocks; }
    std::string Paint(const pc::Screen& screen, const TerminalGeometry& geometry, bool) override {
        TerminalGeometry area = PictureArea(geometry);
        return DrawTerminalFrame(screen, area.cols, area.rows);
    }
};

// The screen pixel nearest the middle of each of count picture pixels
// across (or down) the screen's size.
std::vector<int> SourcePixels(int count, int size) {
    std::vector<int> source(static_cast<std::size_t>(count));
    // With count 4 and size 320 this gives 40, 120, 200 and 280. Since 2i + 1 is less than 2 *
    // count, the result stays below size; the 64-bit product cannot overflow.
    for (int i = 0; i < count; ++i) source[i] = static_cast<int>((2LL * i + 1) * size / (2LL * count));
    return source;
}

}  // namespace

std::string DrawTerminalFrame(const pc::Screen& screen, int cols, int rows) {
    std::string out;
    if (cols <= 0 || rows <= 0) return out;
    out.reserve(static_cast<std::size_t>(cols) * rows * 8);
    const std::array<std::uint32_t, 256> colour = Colours(screen);
    const std::uint32_t border = colour[0];

    TerminalPicture p = FitTerminal(cols, rows);
    const std::vector<int> sourceX = SourcePixels(p.width, Width), sourceY = SourcePixels(p.height, Height);
    // Rounds up: a height of 25 takes 13 rows, the last with only an upper pixel.
    const int pictureRows = (p.height + 1) / 2;

    HalfBlockWriter writer(out);
    for (int row = 0; row < rows; ++row) {
        writer.MoveTo(row);
        // Negative above the picture, so it may index sourceY only when inPicture holds.
        const int py = 2 * (row - p.top);
        const bool inPicture = row >= p.top && row < p.top + pictureRows;
        const std::uint8_t* upperLine = inPicture ? screen.pixels + sourceY[py] * Width : nullptr;
        const std::uint8_t* lowerLine = inPicture && py + 1 < p.height ? screen.pixels + sourceY[py + 1] * Width : nullptr;
        for (int col = 0; col < cols; ++col) {
            // Cells beside the picture keep both halves in the border colour, as does the lower
            // half of an odd last row.
            std::uint32_t upper = border, lower = border;
            if (upperLine && col >= p.left && col < p.left + p.width) {
                int sx = sourceX[col - p.left];
                upper = colour[upperLine[sx]];
                if (lowerLine) lower = colour[lowerLine[sx]];
            }
            writer.Cell(upper, lower);
        }
    }
    // Resets the colours so that text written afterwards does not inherit the last cell's.
    out += "\x1b[0m";
    return out;
}

std::unique_ptr<TerminalPainter> MakeHalfBlockPainter() { return std::make_unique<HalfBlockPainter>(); }

}  // namespace frontends::terminal
