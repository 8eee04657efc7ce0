// Block symbols: each character cell is split into a foreground and a
// background part along one of the shapes every terminal font has (halves,
// quadrants, eighths), the split and its two colours chosen to come closest
// to the frame's pixels under the cell, in 24-bit, 256 or 16 colours as the
// terminal has them. With fewer colours the two colours are the terminal's
// nearest, the difference carried on to the cells to the right and below,
// so that the picture's colours stay right on average; but a cell of one
// flat colour (the background, the letterbox) is drawn alike wherever that
// colour is, with nothing carried in or out: in the terminal's nearest
// colour where that is close enough, else as the pair of colours and the
// share of the cell whose mix comes closest with the least contrast, so
// that a flat area shows one even texture instead of a dither.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frontends/terminal/paint_support.h"
#include "frontends/terminal/painter.h"

namespace frontends::terminal {

namespace {

constexpr int Width = pc::ScreenWidth, Height = pc::ScreenHeight;

// A cell is seen as 4 x 8 samples of the frame, each the mean of the pixels
// under it.
constexpr int SampleCols = 4, SampleRows = 8, Samples = SampleCols * SampleRows;

constexpr std::string_view PlainAttributes = "\x1b[0m";

// A shape: the samples it inks in the foreground colour, one bit each (row
// by row, bit 4 * row + column), its character in UTF-8, and the shape that
// inks the other samples (-1: none of ours).
struct Shape {
    std::uint32_t mask;
    char glyph[4];
    int complement;
};

constexpr void Utf8(char32_t c, char* out) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    out[3] = 0;
}

// How a sample's sums are taken for a shape: the quadrants it inks (bits
// 1 upper left, 2 upper right, 4 lower left, 8 lower right), else the
// lower rows it inks, else the left columns.
struct ShapeSum {
    int quadrants = 0, lowerRows = 0, leftCols = 0;
};

struct ShapeTable {
    std::vector<Shape> shapes;
    std::vector<ShapeSum> sums;
    std::vector<int> inked;  // samples in the foreground
};

std::uint32_t QuadrantMask(int q) {
    std::uint32_t mask = 0;
    for (int y = 0; y < SampleRows; ++y)
        for (int x = 0; x < SampleCols; ++x) {
            int bit = (y < SampleRows / 2 ? 0 : 2) + (x < SampleCols / 2 ? 0 : 1);
            if (q & (1 << bit)) mask |= 1u << (y * SampleCols + x);
        }
    return mask;
}

// Every quadrant shape but the empty and the full cell (a cell of one colour
// is a blank), the lower eighths, and the left quarter and three quarters.
const ShapeTable& Shapes() {
    static const ShapeTable table = [] {
        ShapeTable t;
        // Indexed by the quadrants inked.
        constexpr char32_t quadrant[16] = {0,      0x2598, 0x259D, 0x2580, 0x2596, 0x258C, 0x259E, 0x259B,
                                           0x2597, 0x259A, 0x2590, 0x259C, 0x2584, 0x2599, 0x259F, 0x2588};
        auto add = [&t](std::uint32_t mask, char32_t c, ShapeSum sum) {
            Shape s{mask, {}, -1};
            Utf8(c, s.glyph);
            t.shapes.push_back(s);
            t.sums.push_back(sum);
            t.inked.push_back(__builtin_popcount(mask));
        };
        for (int q = 1; q < 15; ++q) add(QuadrantMask(q), quadrant[q], ShapeSum{q, 0, 0});
        for (int k = 1; k < SampleRows; ++k) {
            if (k == SampleRows / 2) continue;  // the lower half, a quadrant shape
            std::uint32_t mask = 0;
            for (int y = SampleRows - k; y < SampleRows; ++y) mask |= 0xFu << (y * SampleCols);
            add(mask, 0x2580 + k, ShapeSum{0, k, 0});
        }
        for (int cols : {1, 3}) {
            std::uint32_t mask = 0;
            for (int y = 0; y < SampleRows; ++y) mask |= ((1u << cols) - 1) << (y * SampleCols);
            add(mask, cols == 1 ? 0x258E : 0x258A, ShapeSum{0, 0, cols});
        }
        constexpr std::uint32_t All = (std::uint64_t{1} << Samples) - 1;
        for (std::size_t i = 0; i < t.shapes.size(); ++i)
            for (std::size_t j = 0; j < t.shapes.size(); ++j)
                if (t.shapes[j].mask == (~t.shapes[i].mask & All)) t.shapes[i].complement = static_cast<int>(j);
        return t;
    }();
    return table;
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The terminal's colours for the indexed depths, as xterm has them: the
// 6x6x6 cube and the greys of the 256 (the first 16 vary too much between
// terminals to match to), or the 16.
constexpr int CubeLevel[6] = {0, 95, 135, 175, 215, 255};

Rgb XtermColour(int n) {
    static constexpr Rgb Base[16] = {{0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},
                                     {0, 0, 238},     {205, 0, 205},   {0, 205, 205},   {229, 229, 229},
                                     {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                     {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    if (n < 16) return Base[n];
    if (n < 232) {
        n -= 16;
        return {CubeLevel[n / 36], CubeLevel[n / 6 % 6], CubeLevel[n % 6]};
    }
    int grey = 8 + 10 * (n - 232);
    return {grey, grey, grey};
}

int Distance(const Rgb& a, const Rgb& b) {
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// The nearest colour of the 256-colour cube and greys: the cube's nearest
// is each channel's nearest level.
struct Nearest256 {
    std::array<std::uint8_t, 256> level{};
    std::array<std::uint8_t, 256> grey{};
    Nearest256() {
        for (int v = 0; v < 256; ++v) {
            int best = 0;
            for (int l = 1; l < 6; ++l)
                if (std::abs(CubeLevel[l] - v) < std::abs(CubeLevel[best] - v)) best = l;
            level[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(best);
            grey[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::clamp((v - 3) / 10, 0, 23));
        }
    }
    int operator()(const Rgb& c) const {
        int cube = 16 + 36 * level[static_cast<std::size_t>(c.r)] + 6 * level[static_cast<std::size_t>(c.g)] +
                   level[static_cast<std::size_t>(c.b)];
        int mean = (c.r + c.g + c.b) / 3;
        int best = cube, bestDistance = Distance(c, XtermColour(cube));
        for (int g = std::max(0, grey[static_cast<std::size_t>(mean)] - 1);
             g <= std::min(23, grey[static_cast<std::size_t>(mean)] + 1); ++g) {
            int d = Distance(c, XtermColour(232 + g));
            if (d < bestDistance) {
                best = 232 + g;
                bestDistance = d;
            }
        }
        return best;
    }
};

// The largest difference of a channel.
double MaxDifference(const double* a, const Rgb& b) {
    return std::max({std::abs(a[0] - b.r), std::abs(a[1] - b.g), std::abs(a[2] - b.b)});
}

int Nearest16(const Rgb& c) {
    int best = 0, bestDistance = Distance(c, XtermColour(0));
    for (int n = 1; n < 16; ++n) {
        int d = Distance(c, XtermColour(n));
        if (d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

// A cell as sent: its character and its colours (0xRRGGBB in 24-bit
// colour, else the terminal's colour number).
// The samples' sums over one cell: by quadrant, from each row down to the
// bottom (suffix[SampleRows] is none), by column, and in all.
struct CellSums {
    int quad[4][3] = {}, suffix[SampleRows + 1][3] = {}, col[SampleCols][3] = {}, total[3] = {};
};

// Sums a cell's samples: s is its upper left one, across the samples in a
// row of the frame.
inline void SumCell(const Rgb* s, std::size_t across, CellSums& sums) {
    int row[SampleRows][3] = {};
    for (int y = 0; y < SampleRows; ++y, s += across) {
        for (int x = 0; x < SampleCols; ++x) {
            int q = (y < SampleRows / 2 ? 0 : 2) + (x < SampleCols / 2 ? 0 : 1);
            const int v[3] = {s[x].r, s[x].g, s[x].b};
            for (int k = 0; k < 3; ++k) {
                sums.quad[q][k] += v[k];
                row[y][k] += v[k];
                sums.col[x][k] += v[k];
            }
        }
    }
    for (int k = 0; k < 3; ++k)
        sums.total[k] = sums.quad[0][k] + sums.quad[1][k] + sums.quad[2][k] + sums.quad[3][k];
    for (int y = SampleRows - 1; y >= 0; --y)
        for (int k = 0; k < 3; ++k) sums.suffix[y][k] = sums.suffix[y + 1][k] + row[y][k];
}

// The sum of the samples a shape inks.
inline void InkOf(const ShapeSum& how, const CellSums& sums, int* ink) {
    for (int k = 0; k < 3; ++k) {
        if (how.quadrants)
            for (int q = 0; q < 4; ++q) ink[k] += (how.quadrants >> q & 1) ? sums.quad[q][k] : 0;
        else if (how.lowerRows)
            ink[k] = sums.suffix[SampleRows - how.lowerRows][k];
        else
            for (int x = 0; x < how.leftCols; ++x) ink[k] += sums.col[x][k];
    }
}

inline float SquaredLength(const int* v) {
    return static_cast<float>(v[0]) * v[0] + static_cast<float>(v[1]) * v[1] + static_cast<float>(v[2]) * v[2];
}

// A cell's shape (-1: a blank) and the sum of the samples it inks.
struct Fit {
    int shape = -1;
    int ink[3] = {};
};

// The shape whose two parts, each in its mean colour, leave the least
// squared difference from the samples: the one whose parts' sums score
// highest. A blank scores |total|^2 / Samples; a shape its two parts'.
inline Fit BestShape(const ShapeTable& table, const CellSums& sums) {
    float best = SquaredLength(sums.total) / Samples;
    Fit fit;
    for (std::size_t i = 0; i < table.shapes.size(); ++i) {
        int ink[3] = {};
        InkOf(table.sums[i], sums, ink);
        int rest[3] = {sums.total[0] - ink[0], sums.total[1] - ink[1], sums.total[2] - ink[2]};
        int n = table.inked[i];
        float score = SquaredLength(ink) / n + SquaredLength(rest) / (Samples - n);
        if (score > best * 1.0001f) {
            best = score;
            fit.shape = static_cast<int>(i);
            std::copy(ink, ink + 3, fit.ink);
        }
    }
    return fit;
}

struct Cell {
    int shape;  // -1: a blank in the background colour
    int fg, bg;
};

// How far from its colour a flat area may be drawn in one colour, in 8-bit
// units a channel: the closeness the painter keeps over parts of the
// picture (256 colours; the 16 are far apart).
constexpr double FlatTolerance256 = 5, FlatTolerance16 = 10;

// The shape that inks the lower eighths of a cell (1 to 7).
int LowerEighths(int eighths) {
    const ShapeTable& table = Shapes();
    for (std::size_t i = 0; i < table.shapes.size(); ++i) {
        const ShapeSum& sum = table.sums[i];
        if (sum.lowerRows == eighths || (eighths == SampleRows / 2 && sum.quadrants == 12)) return static_cast<int>(i);
    }
    return -1;
}

// All samples of a cell (s its upper left one, across the samples in a row)
// are one colour.
bool FlatSamples(const Rgb* s, std::size_t across) {
    const Rgb first = *s;
    for (int y = 0; y < SampleRows; ++y, s += across)
        for (int x = 0; x < SampleCols; ++x)
            if (!(s[x] == first)) return false;
    return true;
}

class SymbolPainter : public TerminalPainter {
public:
    explicit SymbolPainter(ColourDepth colours) : colours_(colours) {}

    TerminalMode Mode() const override { return TerminalMode::Symbols; }

    std::string Paint(const pc::Screen& screen, const TerminalGeometry& terminal, bool whole) override {
        std::string out;
        if (terminal.cols <= 0 || terminal.rows <= 0) return out;
        // The picture and its letterbox leave the status row alone.
        const TerminalGeometry geometry = PictureArea(terminal);
        CellBox box = FitCells(geometry);
        std::array<std::uint32_t, 256> colour = Colours(screen);
        if (whole || !started_ || geometry != geometry_ || box != box_ || colour[0] != border_) {
            Restart(geometry, box, colour[0]);
            whole = true;
        }
        // The frame the terminal shows already: nothing to send.
        if (!whole && shown_.Same(screen)) return out;
        shown_.Keep(screen);

        Sample(screen, colour);
        Choose();
        out.reserve(static_cast<std::size_t>(box.cols) * box.rows * 12);
        SendRows(out, whole);
        if (whole) SendLetterbox(out);
        return out;
    }

private:
    // Nothing known of the rows the terminal shows; the samples' places
    // for the box.
    void Restart(const TerminalGeometry& geometry, const CellBox& box, std::uint32_t border) {
        started_ = true;
        geometry_ = geometry;
        box_ = box;
        border_ = border;
        rows_.assign(static_cast<std::size_t>(box.rows), std::string());
        xs_.Make(Width, box.cols * SampleCols);
        ys_.Make(Height, box.rows * SampleRows);
        samples_.assign(xs_.size() * ys_.size(), Rgb{});
        cells_.assign(static_cast<std::size_t>(box.cols) * box.rows, Cell{});
        MakeLetterbox();
    }

    // How the samples of a line cover its pixels: sample i covers
    // [i * length / count, (i + 1) * length / count) of the line, each pixel
    // weighing by how much of it lies under the sample (in 1/count of a
    // pixel: a sample's weights add up to length).
    struct Span {
        int first = 0, count = 0;
        std::size_t weights = 0;  // where its weights start
    };
    struct Spans {
        std::vector<Span> spans;
        std::vector<int> weights;
        std::size_t size() const { return spans.size(); }
        void Make(int length, int count) {
            spans.assign(static_cast<std::size_t>(count), Span{});
            weights.clear();
            for (int i = 0; i < count; ++i) {
                long long start = static_cast<long long>(i) * length, end = start + length;  // in 1/count pixels
                Span& span = spans[static_cast<std::size_t>(i)];
                span.first = static_cast<int>(start / count);
                span.weights = weights.size();
                for (int x = span.first; x < length && static_cast<long long>(x) * count < end; ++x) {
                    long long from = std::max(start, static_cast<long long>(x) * count);
                    long long to = std::min(end, static_cast<long long>(x + 1) * count);
                    weights.push_back(static_cast<int>(to - from));
                    ++span.count;
                }
            }
        }
    };

    // Each sample the mean of the frame's pixels under it.
    void Sample(const pc::Screen& screen, const std::array<std::uint32_t, 256>& colour) {
        SampleAcross(screen, colour);
        SampleDown();
    }

    // Each line of pixels across, in the samples' columns.
    void SampleAcross(const pc::Screen& screen, const std::array<std::uint32_t, 256>& colour) {
        std::size_t across = xs_.size();
        line_.assign(across * 3 * Height, 0);
        for (int y = 0; y < Height; ++y) {
            const std::uint8_t* row = screen.pixels + static_cast<std::size_t>(y) * Width;
            int* sum = &line_[static_cast<std::size_t>(y) * across * 3];
            for (std::size_t i = 0; i < across; ++i, sum += 3) {
                const Span& span = xs_.spans[i];
                SumSpan(row, colour, span, &xs_.weights[span.weights], sum);
            }
        }
    }

    // The pixels of a line under one span, each weighed, into sum.
    static void SumSpan(const std::uint8_t* row, const std::array<std::uint32_t, 256>& colour, const Span& span,
                        const int* weight, int* sum) {
        int r = 0, g = 0, b = 0;
        for (int k = 0; k < span.count; ++k) {
            std::uint32_t c = colour[row[span.first + k]];
            r += weight[k] * static_cast<int>(c >> 16);
            g += weight[k] * static_cast<int>((c >> 8) & 0xFF);
            b += weight[k] * static_cast<int>(c & 0xFF);
        }
        sum[0] = r;
        sum[1] = g;
        sum[2] = b;
    }

    // The lines down, in the samples' rows; a sample's weights add up to
    // Width * Height.
    void SampleDown() {
        constexpr int Whole = Width * Height;
        std::size_t across = xs_.size();
        sums_.assign(across * 3, 0);
        for (std::size_t j = 0; j < ys_.size(); ++j) {
            SumLines(ys_.spans[j], across);
            Rgb* out = samples_.data() + j * across;
            for (std::size_t i = 0; i < across; ++i)
                out[i] = {(sums_[i * 3] + Whole / 2) / Whole, (sums_[i * 3 + 1] + Whole / 2) / Whole,
                          (sums_[i * 3 + 2] + Whole / 2) / Whole};
        }
    }

    // The summed lines under one span of rows, each weighed, into sums_.
    void SumLines(const Span& span, std::size_t across) {
        std::fill(sums_.begin(), sums_.end(), 0);
        for (int k = 0; k < span.count; ++k) {
            int weight = ys_.weights[span.weights + static_cast<std::size_t>(k)];
            const int* from = &line_[static_cast<std::size_t>(span.first + k) * across * 3];
            for (std::size_t i = 0; i < across * 3; ++i) sums_[i] += weight * from[i];
        }
    }

    // Each cell's shape and two colours: the shape whose two parts, each in
    // its mean colour, leave the least squared difference from the samples.
    void Choose() {
        const ShapeTable& table = Shapes();
        std::size_t across = xs_.size();
        std::vector<float> errorRows(colours_ == ColourDepth::Direct ? 0 : static_cast<std::size_t>(box_.cols + 2) * 6, 0.0f);
        float* error = errorRows.data();
        float* below = error + (box_.cols + 2) * 3;
        for (int r = 0; r < box_.rows; ++r) {
            for (int c = 0; c < box_.cols; ++c) {
                const std::size_t first = static_cast<std::size_t>(r) * SampleRows * across +
                                          static_cast<std::size_t>(c) * SampleCols;
                // A flat cell takes no difference from its neighbours and
                // gives none.
                if (!errorRows.empty() && FlatSamples(&samples_[first], across)) {
                    cells_[static_cast<std::size_t>(r) * box_.cols + c] = FlatCell(samples_[first]);
                    continue;
                }
                CellSums sums;
                SumCell(&samples_[first], across, sums);
                SetCell(cells_[static_cast<std::size_t>(r) * box_.cols + c], table, BestShape(table, sums), sums.total,
                        error + (c + 1) * 3, below + (c + 1) * 3);
            }
            if (!errorRows.empty()) {
                std::swap(error, below);
                std::fill(below, below + (box_.cols + 2) * 3, 0.0f);
            }
        }
    }

    // The cell's shape and its parts' mean colours, in the terminal's
    // colours.
    void SetCell(Cell& cell, const ShapeTable& table, const Fit& fit, const int* total, float* error,
                 float* below) const {
        int n = fit.shape < 0 ? 0 : table.inked[static_cast<std::size_t>(fit.shape)];
        auto mean = [](int sum, int count) { return (sum + count / 2) / count; };
        Rgb fg{}, bg{};
        if (n > 0) fg = {mean(fit.ink[0], n), mean(fit.ink[1], n), mean(fit.ink[2], n)};
        bg = {mean(total[0] - fit.ink[0], Samples - n), mean(total[1] - fit.ink[1], Samples - n),
              mean(total[2] - fit.ink[2], Samples - n)};
        cell.shape = fit.shape;
        if (colours_ == ColourDepth::Direct) {
            cell.fg = fg.r << 16 | fg.g << 8 | fg.b;
            cell.bg = bg.r << 16 | bg.g << 8 | bg.b;
        } else {
            Quantise(cell, fg, bg, n, error, below);
        }
    }

    // The cell's colours in the terminal's nearest, each first moved by the
    // difference carried to the cell; the cell's own difference, as seen
    // over the whole cell, goes on to the right and below (Floyd and
    // Steinberg's shares).
    void Quantise(Cell& cell, const Rgb& fg, const Rgb& bg, int inked, float* error, float* below) const {
        auto moved = [error](const Rgb& c) {
            return Rgb{std::clamp(static_cast<int>(std::lround(c.r + error[0])), 0, 255),
                       std::clamp(static_cast<int>(std::lround(c.g + error[1])), 0, 255),
                       std::clamp(static_cast<int>(std::lround(c.b + error[2])), 0, 255)};
        };
        Rgb wantFg = moved(fg), wantBg = moved(bg);
        cell.fg = inked > 0 ? Nearest(wantFg) : 0;
        cell.bg = Nearest(wantBg);
        Rgb shownFg = XtermColour(cell.fg), shownBg = XtermColour(cell.bg);
        if (inked > 0 && cell.fg == cell.bg) cell.shape = -1;
        float share = static_cast<float>(inked) / Samples;
        const float want[3] = {share * wantFg.r + (1 - share) * wantBg.r, share * wantFg.g + (1 - share) * wantBg.g,
                               share * wantFg.b + (1 - share) * wantBg.b};
        const float shown[3] = {share * shownFg.r + (1 - share) * shownBg.r,
                                share * shownFg.g + (1 - share) * shownBg.g,
                                share * shownFg.b + (1 - share) * shownBg.b};
        for (int k = 0; k < 3; ++k) {
            float e = want[k] - shown[k];
            error[3 + k] += e * (7.0f / 16);
            below[-3 + k] += e * (3.0f / 16);
            below[k] += e * (5.0f / 16);
            below[3 + k] += e * (1.0f / 16);
        }
    }

    int Nearest(const Rgb& c) const {
        static const Nearest256 nearest256;
        return colours_ == ColourDepth::Indexed256 ? nearest256(c) : Nearest16(c);
    }

    // How a flat colour is drawn in the terminal's colours, the same every
    // time.
    Cell FlatCell(const Rgb& c) {
        const std::uint32_t key = static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
        if (auto known = flatCells_.find(key); known != flatCells_.end()) return known->second;
        Cell cell = ChooseFlatCell(c);
        flatCells_.emplace(key, cell);
        return cell;
    }

    // The terminal's nearest colour where it is within the tolerance; else
    // of the mixes of two of the colours nearest to it, the lower eighths of
    // the cell in one and the rest in the other, the one with the least
    // contrast among those within it (or the closest, where none is).
    Cell ChooseFlatCell(const Rgb& c) const {
        const int solid = Nearest(c);
        const double want[3] = {double(c.r), double(c.g), double(c.b)};
        const double tolerance = colours_ == ColourDepth::Indexed256 ? FlatTolerance256 : FlatTolerance16;
        if (MaxDifference(want, XtermColour(solid)) <= tolerance) return Cell{-1, 0, solid};
        std::vector<std::pair<int, int>> near;  // distance, colour
        for (int n = colours_ == ColourDepth::Indexed256 ? 16 : 0; n < (colours_ == ColourDepth::Indexed256 ? 256 : 16);
             ++n)
            near.emplace_back(Distance(c, XtermColour(n)), n);
        std::sort(near.begin(), near.end());
        near.resize(std::min<std::size_t>(near.size(), 32));
        Cell best{-1, 0, solid};
        double bestError = MaxDifference(want, XtermColour(solid)), bestContrast = 0;
        for (const auto& [da, a] : near)
            for (const auto& [db, b] : near) {
                if (a == b) continue;
                const Rgb ca = XtermColour(a), cb = XtermColour(b);
                for (int k = 1; k < SampleRows; ++k) {
                    const double s = k / double(SampleRows);
                    const double mix[3] = {s * ca.r + (1 - s) * cb.r, s * ca.g + (1 - s) * cb.g, s * ca.b + (1 - s) * cb.b};
                    const double error = MaxDifference(mix, c);
                    const double contrast = std::sqrt(s * (1 - s) * Distance(ca, cb));
                    const bool within = error <= tolerance, bestWithin = bestError <= tolerance;
                    const bool better = within ? (!bestWithin || contrast < bestContrast ||
                                                  (contrast == bestContrast && error < bestError))
                                               : (!bestWithin && error < bestError);
                    if (!better) continue;
                    best = Cell{LowerEighths(k), a, b};
                    bestError = error;
                    bestContrast = contrast;
                }
            }
        return best;
    }

    // The SGR parameters that set a colour: 38 or 48 (foreground or
    // background) and the colour in the painter's depth.
    void AppendColour(std::string& out, int which, int colour) const {
        switch (colours_) {
            case ColourDepth::Direct:
                AppendNumber(out, which);
                out += ";2;";
                AppendNumber(out, colour >> 16);
                out += ';';
                AppendNumber(out, (colour >> 8) & 0xFF);
                out += ';';
                AppendNumber(out, colour & 0xFF);
                break;
            case ColourDepth::Indexed256:
                AppendNumber(out, which);
                out += ";5;";
                AppendNumber(out, colour);
                break;
            case ColourDepth::Indexed16:
                AppendNumber(out, (which == 38 ? 30 : 40) + (colour < 8 ? colour : colour - 8 + 60));
                break;
        }
    }

    // One row of cells as text, ending in plain attributes; the colours
    // set only where they change, a shape turned the other way round where
    // that keeps them.
    void RowText(std::string& out, int r) const {
        const ShapeTable& table = Shapes();
        int fg = -1, bg = -1;
        for (int c = 0; c < box_.cols; ++c) {
            Cell cell = cells_[static_cast<std::size_t>(r) * box_.cols + c];
            if (cell.shape >= 0 && cell.fg == bg && cell.bg == fg) {
                int other = table.shapes[static_cast<std::size_t>(cell.shape)].complement;
                if (other >= 0) cell = Cell{other, cell.bg, cell.fg};
            }
            bool setFg = cell.shape >= 0 && cell.fg != fg, setBg = cell.bg != bg;
            if (setFg || setBg) {
                out += "\x1b[";
                if (setFg) AppendColour(out, 38, cell.fg);
                if (setFg && setBg) out += ';';
                if (setBg) AppendColour(out, 48, cell.bg);
                out += 'm';
                if (setFg) fg = cell.fg;
                bg = cell.bg;
            }
            if (cell.shape < 0) out += ' ';
            else out += table.shapes[static_cast<std::size_t>(cell.shape)].glyph;
        }
        out += PlainAttributes;
    }

    // The rows that differ from those the terminal shows (all of them
    // when whole), each at its place. Each row ends in plain attributes, so
    // that any row can be sent on its own.
    void SendRows(std::string& out, bool whole) {
        for (int r = 0; r < box_.rows; ++r) {
            row_.clear();
            RowText(row_, r);
            std::string& last = rows_[static_cast<std::size_t>(r)];
            if (!whole && row_ == last) continue;
            last = row_;
            MoveTo(out, box_.top + r, box_.left);
            out += last;
        }
    }

    // The cells around the box in colour 0.
    void SendLetterbox(std::string& out) {
        for (int r = 0; r < geometry_.rows; ++r) {
            bool inside = r >= box_.top && r < box_.top + box_.rows;
            if (!inside) {
                MoveTo(out, r, 0);
                Letterbox(out, geometry_.cols);
                continue;
            }
            if (box_.left > 0) {
                MoveTo(out, r, 0);
                Letterbox(out, box_.left);
            }
            int right = geometry_.cols - box_.left - box_.cols;
            if (right > 0) {
                MoveTo(out, r, box_.left + box_.cols);
                Letterbox(out, right);
            }
        }
    }

    // The letterbox is colour 0, drawn as the picture draws a flat area
    // of it: blanks in 24-bit colour, the flat colour's cell in fewer.
    void MakeLetterbox() {
        Rgb border{static_cast<int>(border_ >> 16), static_cast<int>((border_ >> 8) & 0xFF),
                   static_cast<int>(border_ & 0xFF)};
        const Cell cell = colours_ == ColourDepth::Direct ? Cell{-1, 0, static_cast<int>(border_)} : FlatCell(border);
        letterboxAttributes_ = "\x1b[";
        if (cell.shape >= 0) {
            AppendColour(letterboxAttributes_, 38, cell.fg);
            letterboxAttributes_ += ';';
        }
        AppendColour(letterboxAttributes_, 48, cell.bg);
        letterboxAttributes_ += 'm';
        letterboxGlyph_ = cell.shape < 0 ? " " : Shapes().shapes[static_cast<std::size_t>(cell.shape)].glyph;
    }

    void Letterbox(std::string& out, int cells) {
        out += PlainAttributes;
        out += letterboxAttributes_;
        for (int i = 0; i < cells; ++i) out += letterboxGlyph_;
        out += PlainAttributes;
    }

    ColourDepth colours_;
    bool started_ = false;
    TerminalGeometry geometry_;
    CellBox box_{0, 0, 0, 0};
    std::uint32_t border_ = 0;
    std::vector<std::string> rows_;
    std::string row_;
    std::string letterboxAttributes_, letterboxGlyph_;
    std::unordered_map<std::uint32_t, Cell> flatCells_;  // how each flat colour is drawn
    Spans xs_, ys_;               // the pixels under each column and row of samples
    std::vector<Rgb> samples_;    // row by row
    std::vector<int> line_, sums_;
    std::vector<Cell> cells_;     // the box's, row by row
    ShownFrame shown_;
};

}  // namespace

std::unique_ptr<TerminalPainter> MakeSymbolPainter(ColourDepth colours) {
    return std::make_unique<SymbolPainter>(colours);
}

}  // namespace frontends::terminal
