// The terminal view's ways of drawing: where the picture goes, and what
// each painter sends, read back by small decoders of sixels, kitty and
// iTerm2 images and character cells.
#include <glib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/program.h"
#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/half_blocks.h"
#include "frontends/terminal/painter.h"
#include "frontends/terminal/placement.h"
#include "frontends/terminal/sixel.h"
#include "pc_test_support.h"
#include "platform/machine.h"
#include "tools/make_assets/asset_generator.h"

using namespace frontends::terminal;

namespace {

// The short names serve the index arithmetic throughout: pixel (x, y) is at y * W + x, row after
// row. The expected placements write the same size out as 640 and 480, so they hold for a screen
// of that size alone.
constexpr int W = pc::ScreenWidth, H = pc::ScreenHeight;

// A screen whose pixels come from a formula, its DAC 256 distinct colours.
struct TestScreen {
    // The parentheses make this a length. Braces would be read as a list holding one value.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(W * H);
    // Three components for each colour, red, green and blue, on the DAC's scale of 0 to 63.
    std::uint8_t dac[768];
    explicit TestScreen(const std::function<std::uint8_t(int x, int y)>& index) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) pixels[y * W + x] = index(x, y);
        // Red carries the low six bits of the index and green the top two, as 0, 21, 42 or 63, so
        // no two indexes share a colour. Index 70 becomes red 6, green 21 and blue 57. Tests that
        // look for merged colours depend on this.
        for (int i = 0; i < 256; ++i) {
            dac[i * 3] = static_cast<std::uint8_t>(i % 64);
            dac[i * 3 + 1] = static_cast<std::uint8_t>(i / 64 * 21);
            dac[i * 3 + 2] = static_cast<std::uint8_t>(63 - i % 64);
        }
    }
    // The result is given pointers to this object's own arrays, so the TestScreen has to outlive
    // its use. Most tests make the Screen afresh within the call that draws it.
    pc::Screen Screen() const { return pc::Screen{true, pixels.data(), dac, true}; }
    // The colour as 0xRRGGBB, by the same DAC conversion as the program's, so that decoded output
    // can be compared for equality and needs no tolerance.
    std::uint32_t Colour(int index) const {
        return std::uint32_t{pc::DacTo8Bit(dac[index * 3])} << 16 | std::uint32_t{pc::DacTo8Bit(dac[index * 3 + 1])} << 8 |
               pc::DacTo8Bit(dac[index * 3 + 2]);
    }
    std::uint32_t At(int x, int y) const { return Colour(pixels[y * W + x]); }
};

// Every one of the 256 colours, in blocks of 40x30 pixels (16 x 16 blocks).
std::uint8_t AllColours(int x, int y) { return static_cast<std::uint8_t>(y / 30 * 16 + x / 40); }
// Many small details: colours change every few pixels in both directions.
std::uint8_t Busy(int x, int y) { return static_cast<std::uint8_t>((x / 3 * 7 + y / 5 * 13 + x * y % 7) % 256); }

// ---- Where the picture goes -------------------------------------------------

TEST(FitCells, Examples) {
    // Cells of unknown size count as 1 wide and 2 high. For 160x50 the height is 100 units, 4:3 of
    // that is 133 columns, and the 27 left over put 13 on the left. With 7x14 cells, 110 columns
    // are 770 pixels, whose three quarters, 577, hold 41 whole rows. A terminal without columns
    // gives an empty box.
    const std::pair<TerminalGeometry, CellBox> cases[] = {
        {{160, 50, 0, 0}, {13, 0, 133, 50}},  // cells of unknown size: twice as tall as wide
        {{160, 60, 0, 0}, {0, 0, 160, 60}},
        {{200, 60, 0, 0}, {20, 0, 160, 60}},
        {{80, 60, 0, 0}, {0, 15, 80, 30}},  // tall: letterbox above and below
        {{160, 50, 8, 16}, {13, 0, 133, 50}},
        {{110, 44, 7, 14}, {0, 1, 110, 41}},   // 770 x 574 pixels of 4:3
        {{100, 40, 10, 10}, {23, 0, 53, 40}},  // square cells
        {{1, 1, 0, 0}, {0, 0, 1, 1}},
        {{0, 10, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& [g, expected] : cases) {
        SCOPED_TRACE(testing::Message() << g.cols << "x" << g.rows << " cells of " << g.cellWidth << "x" << g.cellHeight);
        EXPECT_EQ(FitCells(g), expected);
    }
}

TEST(FitCells, LargestCentredFourByThreeThatFits) {
    // A width of 0 stands for the unknown cell size. The other two give cells of 6x13 and 9x19,
    // not quite twice as tall as wide, so a fixed ratio of 1 to 2 would show up as an error.
    for (int cw : {0, 6, 9}) {
        for (int cols = 1; cols <= 300; cols += 7) {
            for (int rows = 1; rows <= 100; rows += 3) {
                TerminalGeometry g{cols, rows, cw, cw * 2 + 1};
                SCOPED_TRACE(testing::Message() << cols << "x" << rows << " cw " << cw);
                CellBox b = FitCells(g);
                double pw = cw ? cw : 1, ph = cw ? cw * 2 + 1 : 2;
                ASSERT_GE(b.cols, 1);
                ASSERT_GE(b.rows, 1);
                ASSERT_LE(b.left + b.cols, cols);
                ASSERT_LE(b.top + b.rows, rows);
                // Centred to the cell: an odd remainder puts one cell more on one side.
                ASSERT_LE(std::abs((cols - b.left - b.cols) - b.left), 1);
                ASSERT_LE(std::abs((rows - b.top - b.rows) - b.top), 1);
                // 4:3 to the nearest cell (a cell across, half a row down),
                // touching two sides.
                if (b.rows > 1) {
                    // Both sides are multiplied out to avoid a division. Being off by one column
                    // shifts the left term by 3 * pw, and by half a row the right term by 2 * ph,
                    // which together make the tolerance. A box of a single row is exempt, since
                    // the picture is given one row even where 4:3 asks for less.
                    ASSERT_LE(std::abs(b.cols * pw * 3 - b.rows * ph * 4), 3 * pw + 2 * ph);
                }
                ASSERT_TRUE(b.cols == cols || b.rows >= rows - 1);
            }
        }
    }
}

TEST(PlacePixels, IntegerScaleCentredCroppedWhenSmall) {
    struct Case {
        const char* name;
        TerminalGeometry g;
        // The terminal's own limits on an image in pixels; 0 means there is none.
        int maxWidth, maxHeight;
        // spareRow keeps the terminal's last row out of the area used. wholeCells pads the image
        // on its far sides as well, until it fills complete cells.
        bool spareRow, wholeCells;
        PixelPlacement expected;
    };
    // scale, col, row, padLeft, padTop, cropX, cropY, cropWidth, cropHeight, imageWidth, imageHeight
    const Case cases[] = {
        {"1:1 centred to the pixel", {100, 40, 8, 16}, 0, 0, false, false, {1, 10, 5, 0, 0, 0, 0, 640, 480, 640, 480}},
        {"the last row kept free", {100, 40, 8, 16}, 0, 0, true, false, {1, 10, 4, 0, 8, 0, 0, 640, 480, 640, 488}},
        {"2:1", {200, 65, 7, 15}, 0, 0, true, false, {2, 8, 0, 4, 0, 0, 0, 1280, 960, 1284, 960}},
        {"2:1 held to 1:1 by the terminal's limit", {200, 65, 7, 15}, 1000, 1000, true, false,
         {1, 54, 16, 2, 0, 0, 0, 640, 480, 642, 480}},
        {"too small: the middle, 1:1", {60, 20, 8, 16}, 0, 0, false, false, {1, 0, 0, 0, 0, 80, 80, 480, 320, 480, 320}},
        {"too small for the limit", {100, 40, 8, 16}, 600, 400, false, false,
         {1, 12, 7, 0, 0, 20, 40, 600, 400, 600, 400}},
        {"whole cells", {100, 40, 7, 15}, 0, 0, true, true, {1, 4, 3, 2, 7, 0, 0, 640, 480, 644, 495}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the last case 100 columns and 39 usable rows of 7x15 are 700x585 pixels. The margins
        // of 30 and 52 become cell 4 with a pad of 2 and row 3 with a pad of 7. The 642x487 needed
        // so far then grow to 644x495, which is 92 by 33 whole cells. Where the screen does not
        // fit, the crop is taken from its middle: 480 of 640 pixels starts at 80.
        PixelPlacement p = PlacePixels(c.g, c.maxWidth, c.maxHeight, c.spareRow, c.wholeCells);
        EXPECT_EQ(p, c.expected) << p.scale << " " << p.col << "," << p.row << " pad " << p.padLeft << "," << p.padTop
                                 << " crop " << p.cropX << "," << p.cropY << " " << p.cropWidth << "x" << p.cropHeight
                                 << " image " << p.imageWidth << "x" << p.imageHeight;
    }
}

TEST(PlacePixels, TheImageStaysOnTheTerminal) {
    for (int cols : {10, 79, 100, 183, 300}) {
        for (int rows : {5, 24, 37, 80}) {
            for (bool spare : {false, true}) {
                for (bool whole : {false, true}) {
                    TerminalGeometry g{cols, rows, 7, 15};
                    SCOPED_TRACE(testing::Message() << cols << "x" << rows << " spare " << spare << " whole " << whole);
                    PixelPlacement p = PlacePixels(g, 0, 0, spare, whole);
                    // The same rule as PlacePixels is held to: a terminal of one row has none to
                    // spare.
                    int usable = spare && rows > 1 ? rows - 1 : rows;
                    ASSERT_GE(p.scale, 1);
                    ASSERT_LE(p.col * 7 + p.imageWidth, cols * 7);
                    ASSERT_LE(p.row * 15 + p.imageHeight, usable * 15);
                    // The image's width already includes the left pad, and with whole cells a
                    // right one too, hence a lower bound and not an equality.
                    ASSERT_EQ(p.imageWidth >= p.padLeft + p.cropWidth, true);
                    // The crop is measured in pixels after scaling, so its bound grows with the
                    // scale.
                    ASSERT_LE(p.cropX + p.cropWidth, 640 * p.scale);
                    ASSERT_LE(p.cropY + p.cropHeight, 480 * p.scale);
                    // The scale is the largest that fits, or 1.
                    ASSERT_TRUE(p.scale == 1 || (640 * p.scale <= cols * 7 && 480 * p.scale <= usable * 15));
                    // The next scale up must fail in at least one direction. Together with the
                    // check before it, this pins the scale to one value.
                    ASSERT_FALSE(640 * (p.scale + 1) <= cols * 7 && 480 * (p.scale + 1) <= usable * 15);
                    if (whole) {
                        ASSERT_EQ(p.imageWidth % 7, 0);
                        ASSERT_EQ(p.imageHeight % 15, 0);
                    }
                }
            }
        }
    }
}

// ---- Sixels ----------------------------------------------------------------

// A sixel image read back: its size, its colour registers in percent, and
// the register of every pixel (-1 where none was painted).
struct Sixel {
    int width = 0, height = 0;
    std::map<int, std::array<int, 3>> registers;
    std::vector<int> pixels;
    std::string error;
};

// A reader for the sixel commands expected here, handled one at a time with i as the shared
// position. It keeps the first error that stops it or the last one that does not, and callers
// check the error before they trust the rest.
Sixel DecodeSixel(const std::string& bytes) {
    Sixel s;
    std::size_t i = bytes.find("\x1bP");
    if (i == std::string::npos) return s.error = "no DCS", s;
    i = bytes.find('q', i);
    if (i == std::string::npos) return s.error = "no q", s;
    ++i;
    // Reads decimal digits at i and leaves i on the first byte that is no digit. Without digits
    // the value is 0 and the result false; the callers step over the separators themselves.
    auto number = [&](int& out) {
        out = 0;
        std::size_t start = i;
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') out = out * 10 + (bytes[i++] - '0');
        return i > start;
    };
    // The colour chosen stays in force over line ends and bands until the next one is chosen. A
    // band is six pixel rows high.
    int current = 0, x = 0, band = 0;
    while (i < bytes.size()) {
        char c = bytes[i];
        if (c == '\x1b') {
            if (bytes.compare(i, 2, "\x1b\\") != 0) s.error = "no ST";
            break;
        }
        // The raster attributes give the size, and the pixel store is made from it here. They must
        // therefore come before any picture data: until then the width and height are 0 and each
        // pixel painted counts as outside.
        if (c == '"') {
            ++i;
            int pan, pad;
            number(pan);
            ++i;
            number(pad);
            ++i;
            number(s.width);
            ++i;
            number(s.height);
            if (pan != 1 || pad != 1) s.error = "pixels not square";
            s.pixels.assign(static_cast<std::size_t>(s.width) * s.height, -1);
            continue;
        }
        if (c == '#') {
            ++i;
            number(current);
            // A register number alone selects that colour; followed by a semicolon it is defined
            // as well, by a kind and three components. Kind 2 is RGB in percent.
            if (i < bytes.size() && bytes[i] == ';') {
                ++i;
                int kind;
                std::array<int, 3> rgb;
                number(kind);
                for (int& v : rgb) {
                    ++i;
                    number(v);
                }
                if (kind != 2) s.error = "colour not in RGB";
                s.registers[current] = rgb;
            }
            continue;
        }
        int count = 1;
        // A repeat is a count and then the one character it applies to, which is handled below
        // just as an unrepeated one is, with a larger count.
        if (c == '!') {
            ++i;
            number(count);
            c = bytes[i];
        }
        ++i;
        // Going back to the start of the same band is how a further colour is laid over it, since
        // one pass along a band paints in one colour at a time.
        if (c == '$') {
            x = 0;
        } else if (c == '-') {
            x = 0;
            ++band;
        } else if (c >= 63 && c <= 126) {
            // Six pixels of one column, the lowest bit being the topmost. The character with code
            // 64 gives 1, the top pixel alone, and 126 gives 63, all six.
            int bits = c - 63;
            for (int n = 0; n < count; ++n, ++x)
                for (int b = 0; b < 6; ++b)
                    if (bits >> b & 1) {
                        int y = band * 6 + b;
                        // The last band of an image whose height is no multiple of six reaches
                        // past its end. Bits set there are reported, and the loop goes on without
                        // storing them.
                        if (x >= s.width || y >= s.height) {
                            s.error = "a pixel outside the image";
                            continue;
                        }
                        s.pixels[static_cast<std::size_t>(y) * s.width + x] = current;
                    }
        } else {
            s.error = std::string("an unexpected byte ") + c;
            break;
        }
    }
    return s;
}

// Adding 127, half of 255, rounds to the nearest percent: 130 gives 13127 / 255 = 51, where plain
// division would give 50.
int Percent(int v8) { return (v8 * 100 + 127) / 255; }

// The percent colour the image should show at image pixel (x, y).
std::array<int, 3> Expected(const TestScreen& screen, const PixelPlacement& p, int x, int y) {
    // Takes an image pixel back to the screen: the pad comes off, the crop is added, and the scale
    // is divided out last, since crops are in scaled pixels. At scale 2 without a crop, ix of 5
    // comes from screen column 2. Whatever lies in a pad has colour 0.
    int ix = x - p.padLeft, iy = y - p.padTop;
    std::uint32_t c = ix >= 0 && iy >= 0 && ix < p.cropWidth && iy < p.cropHeight
                          ? screen.At((p.cropX + ix) / p.scale, (p.cropY + iy) / p.scale)
                          : screen.Colour(0);
    return {Percent(c >> 16 & 0xFF), Percent(c >> 8 & 0xFF), Percent(c & 0xFF)};
}

TEST(EncodeSixel, EveryPixelInItsOwnColourAtEachScaleCropAndPad) {
    const TestScreen all(AllColours), busy(Busy);
    struct Case {
        const char* name;
        const TestScreen* screen;
        TerminalGeometry g;
    };
    const Case cases[] = {
        {"all 256 colours, 1:1", &all, {80, 30, 8, 16}},
        {"all 256 colours, 2:1, padded", &all, {185, 70, 7, 15}},
        {"busy, 1:1, padded", &busy, {97, 37, 7, 15}},
        {"busy, 3:1", &busy, {241, 61, 8, 24}},
        {"busy, cropped", &busy, {51, 20, 9, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The geometries are chosen for what they lead to. 97x37 cells of 7x15 are 679x555 pixels;
        // the margins of 19 and 37 become cell 2,2 with pads of 5 and 7. 51x20 cells of 9x17 are
        // 459x340 pixels, less than the screen, and force a crop.
        PixelPlacement p = PlacePixels(c.g, 0, 0, false, false);
        Sixel s = DecodeSixel(EncodeSixel(c.screen->Screen(), p));
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.width, p.imageWidth);
        ASSERT_EQ(s.height, p.imageHeight);
        int wrong = 0;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                int r = s.pixels[static_cast<std::size_t>(y) * s.width + x];
                // The order of the tests matters. An unpainted pixel and an undefined register are
                // caught first, because looking up a missing register with brackets would add it
                // to the map as black.
                if (r < 0 || !s.registers.count(r) || s.registers[r] != Expected(*c.screen, p, x, y)) {
                    // Every wrong pixel is counted but the first three alone are printed, as one
                    // mistake in the encoder can spoil hundreds of thousands.
                    if (wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y << " register " << r;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(EncodeSixel, TwoHundredFiftySixColoursStayDistinctAndOnlyUsedOnesAreDefined) {
    const TestScreen all(AllColours);
    Sixel s = DecodeSixel(EncodeSixel(all.Screen(), PlacePixels({80, 30, 8, 16}, 0, 0, false, false)));
    ASSERT_EQ(s.error, "");
    // 80x30 cells of 8x16 are exactly 640x480 pixels, so nothing is padded or cropped and each of
    // the 16 x 16 blocks is present.
    EXPECT_EQ(s.registers.size(), 256u);
    std::set<std::array<int, 3>> distinct;
    for (auto& [r, rgb] : s.registers) distinct.insert(rgb);
    // Counting registers is not enough, for two of them could hold the same colour. Rounding to
    // percent must keep them apart, which it can: the DAC has 64 levels and percent has 101.
    EXPECT_EQ(distinct.size(), 256u) << "colours merged";

    // Two indexes, neither of them 0. With no pad in the image, colour 0 is not needed, and a
    // third register would mean that an unused colour was defined.
    const TestScreen two([](int x, int) { return static_cast<std::uint8_t>(x < 320 ? 7 : 200); });
    Sixel t = DecodeSixel(EncodeSixel(two.Screen(), PlacePixels({80, 30, 8, 16}, 0, 0, false, false)));
    EXPECT_EQ(t.registers.size(), 2u);
}

TEST(PlacedImage, RgbAndRgbaPixelsWithPads) {
    const TestScreen busy(Busy);
    PixelPlacement p = PlacePixels({97, 37, 7, 15}, 0, 0, true, true);
    // Makes sure that the placement has a pad at all. Here the left pad is 5 and the top pad 0;
    // without any, the branch for colour 0 below would go untested.
    ASSERT_GT(p.padLeft + p.padTop, 0);
    for (int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        std::string image = PlacedImage(busy.Screen(), p, channels);
        ASSERT_EQ(image.size(), static_cast<std::size_t>(p.imageWidth) * p.imageHeight * channels);
        int wrong = 0;
        for (int y = 0; y < p.imageHeight; ++y)
            for (int x = 0; x < p.imageWidth; ++x) {
                // The bytes are read as unsigned because plain char may be signed, and a component
                // of 128 or more would then spread its sign over the other two when they are
                // combined.
                const auto* px = reinterpret_cast<const unsigned char*>(image.data()) +
                                 (static_cast<std::size_t>(y) * p.imageWidth + x) * channels;
                int ix = x - p.padLeft, iy = y - p.padTop;
                std::uint32_t c = ix >= 0 && iy >= 0 && ix < p.cropWidth && iy < p.cropHeight
                                      ? busy.At((p.cropX + ix) / p.scale, (p.cropY + iy) / p.scale)
                                      : busy.Colour(0);
                std::uint32_t got = std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2];
                if (got != c || (channels == 4 && px[3] != 255)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// ---- The pixel painters ------------------------------------------------------

std::vector<std::string> KittyChunks(const std::string& out, std::string& firstKeys) {
    std::vector<std::string> chunks;
    std::size_t at = 0;
    while ((at = out.find("\x1b_G", at)) != std::string::npos) {
        std::size_t end = out.find("\x1b\\", at);
        // The three bytes skipped are the escape, the underscore and the G. What remains, up to
        // the terminator, is the keys, a semicolon and the payload.
        std::string body = out.substr(at + 3, end - at - 3);
        std::size_t semicolon = body.find(';');
        // The first chunk alone describes the image. Its keys are returned apart from the list,
        // while the list holds each body whole.
        if (chunks.empty()) firstKeys = body.substr(0, semicolon);
        chunks.push_back(body);
        at = end + 2;
    }
    return chunks;
}

// The bytes that clear the picture's rows above the status row: erased from
// the screen's start to the last cell of the row above it.
std::string ClearAbove(const TerminalGeometry& g) {
    // Cursor rows count from 1, so rows - 1 is the last row of the picture: with 41 rows the
    // cursor goes to row 40. Erasing from the screen's start to the cursor leaves the status row
    // as it is, which erasing the whole screen would not.
    return "\x1b[" + std::to_string(g.rows - 1) + ";" + std::to_string(g.cols) + "H\x1b[1J";
}

TEST(KittyPainter, CompressedRgbInChunksThatDecodeToThePlacedImage) {
    const TestScreen busy(Busy);
    // 40 rows of picture above the status row.
    TerminalGeometry g{100, 41, 8, 16};
    auto painter = MakeTerminalPainter(TerminalMode::Kitty, ColourDepth::Direct, TerminalReplies{});
    ASSERT_TRUE(painter);
    std::string out = painter->Paint(busy.Screen(), g, true);
    // PictureArea has taken off the status row, so the placement is for 100x40 cells and needs no
    // spare row of its own.
    PixelPlacement p = PlacePixels(PictureArea(g), 0, 0, false, false);
    EXPECT_NE(out.find(ClearAbove(g)), std::string::npos) << "no clearing";
    std::string keys;
    std::vector<std::string> chunks = KittyChunks(out, keys);
    ASSERT_GT(chunks.size(), 1u);
    // The fixed image and placement numbers let the next frame replace this one instead of piling
    // up. q=2 keeps the terminal from sending answers that would arrive among the keys, and C=1
    // keeps the cursor from moving, so the image may end at the last row it has.
    EXPECT_EQ(keys, "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=640,v=480,m=1");
    std::string data;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        std::size_t semicolon = chunks[i].find(';');
        std::string control = chunks[i].substr(0, semicolon);
        // Each chunk says whether another follows. The terminal draws on m=0, so that has to be on
        // the last chunk and on no earlier one.
        EXPECT_TRUE(control.ends_with(i + 1 < chunks.size() ? "m=1" : "m=0")) << i;
        std::string payload = chunks[i].substr(semicolon + 1);
        // The protocol allows 4096 bytes of payload in a chunk, and before the last one a multiple
        // of four, so that no group of four base64 characters is split. This is also why the
        // payloads can simply be joined and decoded in one go.
        EXPECT_LE(payload.size(), 4096u);
        if (i + 1 < chunks.size()) {
            EXPECT_EQ(payload.size() % 4, 0u);
        }
        data += payload;
    }
    gsize packedSize = 0;
    guchar* packed = g_base64_decode(data.c_str(), &packedSize);
    std::string rgb(static_cast<std::size_t>(p.imageWidth) * p.imageHeight * 3, '\0');
    uLongf size = rgb.size();
    // The buffer has exactly the size of the placed image. More data than that makes uncompress
    // fail here, and less shows in the size it writes back.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rgb.data()), &size, packed, packedSize), Z_OK);
    g_free(packed);
    EXPECT_EQ(size, rgb.size());
    // Compared inside EXPECT_TRUE because on a mismatch EXPECT_EQ would print both strings, 921600
    // bytes each.
    EXPECT_TRUE(rgb == PlacedImage(busy.Screen(), p, 3)) << "the image differs";
    // The next frame goes over it without clearing.
    const TestScreen all(AllColours);
    std::string next = painter->Paint(all.Screen(), g, false);
    EXPECT_EQ(next.find("\x1b[1J"), std::string::npos);
    // The placement is column 10 and row 5 counted from 0, so the cursor goes to row 6 and column
    // 11.
    EXPECT_TRUE(next.starts_with("\x1b[6;11H")) << "not at the picture's cell";
}

TEST(ItermPainter, APngOfWholeCellsThatDecodesToThePlacedImage) {
    const TestScreen busy(Busy);
    const TestScreen all(AllColours);
    struct Case {
        TerminalGeometry geometry;
        const TestScreen& screen;
    };
    // 1:1 with pads to whole cells, 2:1, and cropped in a small terminal.
    for (const Case& c : {Case{TerminalGeometry{100, 40, 7, 15}, busy}, Case{TerminalGeometry{200, 70, 8, 16}, all},
                          Case{TerminalGeometry{60, 20, 8, 16}, busy}}) {
        const TerminalGeometry& g = c.geometry;
        SCOPED_TRACE(testing::Message() << g.cols << "x" << g.rows);
        auto painter = MakeTerminalPainter(TerminalMode::Iterm, ColourDepth::Direct, TerminalReplies{});
        ASSERT_TRUE(painter);
        std::string out = painter->Paint(c.screen.Screen(), g, true);
        // A spare row is asked for just where there is no status row. Otherwise PictureArea has
        // already left one free, and asking again would lose a row of picture.
        PixelPlacement p = PlacePixels(PictureArea(g), 0, 0, !HasStatusRow(g), true);
        // The size is given in cells, and the aspect ratio is not to be kept, so the terminal
        // stretches the image over exactly these cells. Because the image was padded to whole
        // cells, that stretch changes nothing: 644x495 pixels become 92 by 33 cells of 7x15.
        std::string head = "\x1b]1337;File=inline=1;width=" + std::to_string(p.imageWidth / g.cellWidth) +
                           ";height=" + std::to_string(p.imageHeight / g.cellHeight) + ";preserveAspectRatio=0:";
        std::size_t at = out.find(head);
        ASSERT_NE(at, std::string::npos) << "no iTerm2 image of whole cells";
        std::size_t end = out.find('\a', at);
        ASSERT_NE(end, std::string::npos);
        std::string data = out.substr(at + head.size(), end - at - head.size());
        gsize size = 0;
        guchar* file = g_base64_decode(data.c_str(), &size);
        png_image image{};
        // libpng checks the version before it reads anything, and the rest of the structure must
        // start as zero.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&image, file, size)) << "not a PNG";
        EXPECT_EQ(image.width, static_cast<png_uint_32>(p.imageWidth));
        EXPECT_EQ(image.height, static_cast<png_uint_32>(p.imageHeight));
        // After the header is read, the format describes the file itself, so this has to be looked
        // at before the next line replaces it with the format wanted for the output.
        EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP) << "not indexed";
        image.format = PNG_FORMAT_RGBA;
        // The buffer's size follows from the format just set, four bytes for each pixel, which is
        // why it is worked out after that change.
        std::string rgba(PNG_IMAGE_SIZE(image), '\0');
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
        EXPECT_TRUE(rgba == PlacedImage(c.screen.Screen(), p, 4)) << "the pixels differ";
        g_free(file);
    }
}

TEST(SixelPainter, ClearsOnceThenDrawsEachFrameAtThePicturesCell) {
    const TestScreen busy(Busy), all(AllColours);
    TerminalGeometry g{100, 40, 8, 16};
    auto painter = MakeTerminalPainter(TerminalMode::Sixel, ColourDepth::Direct, TerminalReplies{});
    ASSERT_TRUE(painter);
    PixelPlacement p = PlacePixels(PictureArea(g), 0, 0, false, false);
    std::string first = painter->Paint(busy.Screen(), g, true);
    // Placements count cells from 0 and cursor moves from 1.
    std::string move = "\x1b[" + std::to_string(p.row + 1) + ";" + std::to_string(p.col + 1) + "H";
    EXPECT_NE(first.find(ClearAbove(g)), std::string::npos);
    std::string second = painter->Paint(all.Screen(), g, false);
    EXPECT_EQ(second.find("\x1b[1J"), std::string::npos) << "cleared again for a new frame";
    EXPECT_TRUE(second.starts_with(move));
    // The whole rest of the output is compared, so nothing may follow the image, and the painter
    // must draw exactly what EncodeSixel gives for the same placement.
    EXPECT_EQ(second.substr(move.size()), EncodeSixel(all.Screen(), p));
    // The same frame again: the terminal shows it already.
    EXPECT_EQ(painter->Paint(all.Screen(), g, false), "");
    // The last argument says that the terminal shows nothing of ours. It has to win over the
    // comparison with the last frame, which is the same here.
    EXPECT_NE(painter->Paint(all.Screen(), g, true), "") << "nothing drawn on a terminal that shows nothing";
    // A new size of the terminal, or a new colour 0: cleared again.
    const TerminalGeometry wider{120, 40, 8, 16};
    EXPECT_NE(painter->Paint(all.Screen(), wider, false).find(ClearAbove(wider)), std::string::npos);
    TestScreen other(Busy);
    // Colour 0 fills what surrounds the picture. A new value for it leaves the old surroundings
    // wrong even when the picture is drawn again, so a clear is needed although the geometry is
    // unchanged.
    other.dac[0] = 40;
    EXPECT_NE(painter->Paint(other.Screen(), wider, false).find(ClearAbove(wider)), std::string::npos);
    // A terminal's limit smaller than the picture: 1:1 within it.
    TerminalReplies limited;
    limited.areaWidth = 1600;
    limited.areaHeight = 1200;
    // 200x75 cells of 8x16 would hold the picture at 2:1, 1280x960 pixels. The limit of 1000 on
    // the width rules that out and the scale falls back to 1:1.
    limited.sixelWidth = limited.sixelHeight = 1000;
    auto small = MakeTerminalPainter(TerminalMode::Sixel, ColourDepth::Direct, limited);
    Sixel s = DecodeSixel(small->Paint(busy.Screen(), TerminalGeometry{200, 75, 8, 16}, true));
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
}

// ---- Character cells -----------------------------------------------------------

// A terminal of character cells that understands what the symbol and
// half-block painters send: cursor placement, SGR colours (24-bit, 256,
// 16, reverse video) and block elements; anything else is an error.
class CellTerminal {
public:
    struct Cell {
        char32_t ch = 0;
        // Three kinds of colour share one number. 24-bit colours are 0xRRGGBB, entries of the 256
        // are 0x1000000 plus the index, and the 16 are 0x2000000 plus the foreground attribute's
        // number, so that colours of different kinds do not compare equal.
        long fg = -1, bg = -1;  // -1: the terminal's default
        int writes = 0;
        // The count of writes is left out, so that a screen reached by partial paints can equal
        // one painted whole.
        bool operator==(const Cell& o) const { return ch == o.ch && fg == o.fg && bg == o.bg; }
    };

    CellTerminal(int cols, int rows) : cols_(cols), rows_(rows), cells_(static_cast<std::size_t>(cols) * rows) {}

    void Run(const std::string& bytes) {
        // Counts cover one Run, while the cells, the cursor and the colours carry over, as they
        // would on a terminal that is sent one frame after another.
        for (Cell& c : cells_) c.writes = 0;
        std::size_t i = 0;
        while (i < bytes.size()) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1b) {
                if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return Error("an escape that is no CSI");
                // Looks for the byte that ends the sequence, in the range 0x40 to 0x7E; the
                // parameters before it are all below that range.
                std::size_t j = i + 2;
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
                if (j >= bytes.size()) return Error("a cut-off sequence");
                Sequence(bytes.substr(i + 2, j - i - 2), bytes[j]);
                i = j + 1;
                continue;
            }
            char32_t ch = b;
            int length = 1;
            // Three-byte UTF-8, which covers the block elements. E2 96 80 gives 0x2000, 0x580 and
            // 0, together U+2580. Two-byte characters are reported as errors, since nothing sent
            // here should need them.
            if (b >= 0xE0) {
                ch = (b & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F);
                length = 3;
            } else if (b >= 0x80) {
                return Error("an unexpected byte");
            }
            i += static_cast<std::size_t>(length);
            Put(ch);
        }
    }

    const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * cols_ + x]; }
    int Writes() const {
        int n = 0;
        for (const Cell& c : cells_) n += c.writes;
        return n;
    }
    std::vector<std::string> errors;
    std::set<int> sgrKinds;  // 38/48 with 2 or 5, 30-37 and the like, as sent

private:
    void Error(const std::string& what) { errors.push_back(what); }

    void Put(char32_t ch) {
        // There is no wrapping: a row that is one cell too long is an error and not a write at the
        // start of the next. The cursor starts at -1, so text sent before the first cursor move is
        // caught here as well.
        if (x_ < 0 || x_ >= cols_ || y_ < 0 || y_ >= rows_) return Error("a write outside the screen");
        if (ch != ' ' && (ch < 0x2580 || ch > 0x259F)) return Error("a character that is no block element");
        Cell& c = cells_[static_cast<std::size_t>(y_) * cols_ + x_];
        c.ch = ch;
        // Reverse video is resolved when the cell is written, so a cell stores the colours as they
        // look. A reversed blank in red on black and a plain blank on red come out with the same
        // background.
        c.fg = reverse_ ? bg_ : fg_;
        c.bg = reverse_ ? fg_ : bg_;
        ++c.writes;
        last_ = ch;
        ++x_;
    }

    void Sequence(const std::string& params, char final) {
        std::vector<long> v;
        std::size_t p = 0;
        // The comparison includes the end so that an empty parameter string still yields one
        // value, 0. A bare m is then a reset, as terminals treat it.
        while (p <= params.size()) {
            std::size_t e = params.find(';', p);
            if (e == std::string::npos) e = params.size();
            v.push_back(e == p ? 0 : std::strtol(params.substr(p, e - p).c_str(), nullptr, 10));
            p = e + 1;
        }
        if (final == 'H') {
            if (v.size() != 2) return Error("a cursor move without row and column");
            y_ = static_cast<int>(v[0]) - 1;
            x_ = static_cast<int>(v[1]) - 1;
            return;
        }
        if (final == 'b') {  // REP: the last character again
            // The character has been put once already, and this adds the repeats. A count that is
            // missing or 0 means one.
            for (long n = 0; n < std::max(1L, v[0]); ++n) Put(last_);
            return;
        }
        if (final != 'm') return Error(std::string("an unexpected sequence ending in ") + final);
        for (std::size_t i = 0; i < v.size(); ++i) {
            long s = v[i];
            if (s == 0) {
                fg_ = bg_ = -1;
                reverse_ = false;
            } else if (s == 7) {
                reverse_ = true;
            } else if (s == 27) {
                reverse_ = false;
            } else if (s == 39) {
                fg_ = -1;
            } else if (s == 49) {
                bg_ = -1;
            } else if ((s == 38 || s == 48) && i + 4 < v.size() && v[i + 1] == 2) {
                (s == 38 ? fg_ : bg_) = v[i + 2] << 16 | v[i + 3] << 8 | v[i + 4];
                sgrKinds.insert(2);
                // The loop's own step passes the last of the five values, so 38;2;1;2;3;7 goes on
                // with the 7 as an attribute of its own. Without the skip, the colour's components
                // would be taken for attributes.
                i += 4;
            } else if ((s == 38 || s == 48) && i + 2 < v.size() && v[i + 1] == 5) {
                (s == 38 ? fg_ : bg_) = 0x1000000 + v[i + 2];
                sgrKinds.insert(5);
                i += 2;
            } else if ((s >= 30 && s <= 37) || (s >= 90 && s <= 97)) {
                fg_ = 0x2000000 + s;
                sgrKinds.insert(16);
            } else if ((s >= 40 && s <= 47) || (s >= 100 && s <= 107)) {
                // Background numbers lie ten above the foreground ones. Taking ten off makes 107
                // the same colour as 97, so that cells match whichever way round a painter drew
                // them.
                bg_ = 0x2000000 + s - 10;
                sgrKinds.insert(16);
            } else {
                return Error("an unexpected attribute " + std::to_string(s));
            }
        }
    }

    int cols_, rows_;
    std::vector<Cell> cells_;
    // Outside the screen until the first cursor move, so that a painter cannot rely on where the
    // cursor happens to be.
    int x_ = -1, y_ = -1;
    long fg_ = -1, bg_ = -1;
    bool reverse_ = false;
    char32_t last_ = ' ';
};

// Chafa's database decides the sequences from TERM: the same for every run
// of the tests.
class SymbolPainterTest : public testing::Test {
protected:
    void SetUp() override {
        // Set before each test makes its painter, and with overwriting on, as the tests may
        // themselves be run from a terminal with another TERM.
        setenv("TERM", "xterm-256color", 1);
        unsetenv("TMUX");
    }
};

// The mean 8-bit colour (red) a cell shows: block elements cover their
// cells in halves, quadrants or eighths.
double Coverage(char32_t ch) {
    if (ch == ' ') return 0;
    if (ch == 0x2588) return 1;
    // The share of the cell that has the foreground colour: U+2583 covers 3/8 from below. In the
    // next range the order runs the other way, from 7/8 at U+2589 down to 1/8 at U+258F.
    if (ch >= 0x2581 && ch <= 0x2587) return (ch - 0x2580) / 8.0;  // lower eighths
    if (ch >= 0x2589 && ch <= 0x258F) return (0x2590 - ch) / 8.0;  // left eighths
    switch (ch) {
        case 0x2580: case 0x2584: case 0x258C: case 0x2590: case 0x259A: case 0x259E: return 0.5;
        case 0x2594: case 0x2595: return 1 / 8.0;
        case 0x2596: case 0x2597: case 0x2598: case 0x259D: return 0.25;
        default: return 0.75;  // the three-quarter quadrants
    }
}

TEST_F(SymbolPainterTest, AWholePaintWritesEveryCellOnceThePictureMatchingTheFrame) {
    const TestScreen halves([](int x, int y) { return static_cast<std::uint8_t>(x < 320 ? (y < 240 ? 10 : 70) : 200); });
    for (TerminalGeometry g : {TerminalGeometry{160, 50, 0, 0}, TerminalGeometry{200, 60, 8, 16},
                               TerminalGeometry{81, 40, 9, 18}}) {
        SCOPED_TRACE(testing::Message() << g.cols << "x" << g.rows);
        auto painter = MakeTerminalPainter(TerminalMode::Symbols, ColourDepth::Direct, TerminalReplies{});
        ASSERT_TRUE(painter);
        CellTerminal t(g.cols, g.rows);
        t.Run(painter->Paint(halves.Screen(), g, true));
        ASSERT_TRUE(t.errors.empty()) << t.errors.front();
        // 24-bit sequences must be used and no others, so a fall back to a palette fails here even
        // if the colours happen to match.
        EXPECT_EQ(t.sgrKinds, std::set<int>{2});
        CellBox box = FitCells(PictureArea(g));
        int wrong = 0, badColour = 0;
        // The status row belongs to others. A single write in it counts as an error, even one that
        // would leave the cell looking the same.
        for (int x = 0; x < g.cols; ++x) wrong += t.At(x, g.rows - 1).writes != 0;
        for (int y = 0; y < g.rows - 1; ++y)
            for (int x = 0; x < g.cols; ++x) {
                const CellTerminal::Cell& c = t.At(x, y);
                if (c.writes != 1) ++wrong;
                bool inside = x >= box.left && x < box.left + box.cols && y >= box.top && y < box.top + box.rows;
                // A cell a cell away from the edges between the quarters
                // shows one colour (scaling blends those next to them).
                auto sx = [&](int cx) { return std::clamp((cx - box.left) * W / box.cols, 0, W - 1); };
                // The first screen pixel under a cell, cut to the screen so that the neighbours of
                // a cell at the box's edge still give a valid one.
                auto sy = [&](int cy) { return std::clamp((cy - box.top) * H / box.rows, 0, H - 1); };
                // The opposite corners of the three by three cells around this one. The areas meet
                // along straight lines, so when both corners have the same colour the whole block
                // does, and no blending can have reached the cell in the middle. Otherwise its
                // colour is not checked.
                int px = sx(x - 1), py = sy(y - 1), px2 = sx(x + 2) - 1, py2 = sy(y + 2) - 1;
                if (inside && halves.At(px, py) != halves.At(std::max(px2, 0), std::max(py2, 0))) continue;
                long want = inside ? halves.At(sx(x), sy(y)) : halves.Colour(0);
                double share = Coverage(c.ch);
                // A colour counts only where it can be seen: a blank shows no foreground, and a
                // full block no background.
                bool shows = (share == 0 || c.fg == want) && (share == 1 || c.bg == want);
                if (!shows && badColour++ < 3) ADD_FAILURE() << "cell " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << "cells above the status row not written exactly once, or the status row written";
        EXPECT_EQ(badColour, 0);
    }
}

TEST_F(SymbolPainterTest, OnlyChangedRowsAreSentAndTheyLeaveTheSameCellsAsAWholePaint) {
    const TestScreen before(Busy);
    TestScreen after(Busy);
    for (int y = 200; y < 260; ++y)
        for (int x = 0; x < W; ++x) after.pixels[y * W + x] = static_cast<std::uint8_t>(255 - after.pixels[y * W + x]);
    TerminalGeometry g{200, 60, 0, 0};
    auto painter = MakeTerminalPainter(TerminalMode::Symbols, ColourDepth::Direct, TerminalReplies{});
    CellTerminal t(g.cols, g.rows);
    t.Run(painter->Paint(before.Screen(), g, true));
    ASSERT_TRUE(t.errors.empty());
    CellBox box = FitCells(PictureArea(g));

    // The same frame again: nothing to send.
    EXPECT_EQ(painter->Paint(before.Screen(), g, false), "");
    // A frame that differs from it and is then put back: the rows are the
    // same as the terminal shows, and none is sent.
    TestScreen dot(Busy);
    // One pixel in the corner gets the neighbouring index, a very small change. Its row may be
    // sent again for this frame and the next, or the painter may find that the cells came out the
    // same.
    dot.pixels[0] ^= 1;
    t.Run(painter->Paint(dot.Screen(), g, false));
    std::string back = painter->Paint(before.Screen(), g, false);
    t.Run(back);
    // Writes counts the last Run alone, which is the one that put the frame back.
    EXPECT_LE(t.Writes(), box.cols) << "more than the row with the changed pixel";

    // A band of rows changed: only the rows of cells over it.
    std::string changed = painter->Paint(after.Screen(), g, false);
    t.Run(changed);
    ASSERT_TRUE(t.errors.empty());
    std::set<int> rowsWritten;
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.cols; ++x)
            if (t.At(x, y).writes) rowsWritten.insert(y);
    ASSERT_FALSE(rowsWritten.empty());
    // Of 200x60 cells the picture takes 59 rows. Pixel row 200 falls in row 200 * 59 / 480 = 24
    // and row 260 in 31, so rows 23 to 32 may be written: one more on either side, because scaling
    // mixes in the pixels next to an edge.
    EXPECT_GE(*rowsWritten.begin(), box.top + 200 * box.rows / H - 1);
    EXPECT_LE(*rowsWritten.rbegin(), box.top + 260 * box.rows / H + 1);
    for (int y : rowsWritten)
        for (int x = box.left; x < box.left + box.cols; ++x) EXPECT_EQ(t.At(x, y).writes, 1);

    // A painter with no earlier frame has nothing to leave out, so its whole paint is the standard
    // that the partial ones must add up to.
    auto fresh = MakeTerminalPainter(TerminalMode::Symbols, ColourDepth::Direct, TerminalReplies{});
    CellTerminal whole(g.cols, g.rows);
    whole.Run(fresh->Paint(after.Screen(), g, true));
    int differ = 0;
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.cols; ++x)
            if (!(t.At(x, y) == whole.At(x, y))) ++differ;
    EXPECT_EQ(differ, 0) << "the rows sent leave another picture than a whole paint";

    // A new size: everything again.
    CellTerminal bigger(g.cols + 10, g.rows);
    bigger.Run(painter->Paint(after.Screen(), TerminalGeometry{g.cols + 10, g.rows, 0, 0}, false));
    // Column 0 lies in the letterbox, so this shows that the surroundings were written again and
    // not the picture alone. The painter has to see the new size by itself, as the call did not
    // ask for a whole paint.
    for (int y = 0; y < g.rows; ++y) EXPECT_EQ(bigger.At(0, y).writes, y < g.rows - 1 ? 1 : 0) << y;
}

TEST_F(SymbolPainterTest, FewerColoursUseOnlyTheirOwnSequences) {
    const TestScreen busy(Busy);
    struct Case {
        ColourDepth colours;
        std::set<int> kinds;
    };
    for (const Case& c : {Case{ColourDepth::Indexed256, {5}}, Case{ColourDepth::Indexed16, {16}}}) {
        auto painter = MakeTerminalPainter(TerminalMode::Symbols, c.colours, TerminalReplies{});
        ASSERT_TRUE(painter);
        CellTerminal t(120, 40);
        t.Run(painter->Paint(busy.Screen(), TerminalGeometry{120, 40, 0, 0}, true));
        ASSERT_TRUE(t.errors.empty()) << t.errors.front();
        // The set must match exactly. Some colour sequence has to be sent, and one of another
        // depth is as wrong as none.
        EXPECT_EQ(t.sgrKinds, c.kinds);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x) ASSERT_EQ(t.At(x, y).writes, y < 39 ? 1 : 0) << x << "," << y;
    }
}

// A cell's colour as CellTerminal keeps it, in 8-bit RGB: 24-bit as it is,
// 256 and 16 colours as xterm shows them.
std::array<double, 3> Rgb(long colour) {
    auto rgb = [](int r, int g, int b) { return std::array<double, 3>{double(r), double(g), double(b)}; };
    static constexpr int Base[16][3] = {{0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},
                                        {0, 0, 238},     {205, 0, 205},   {0, 205, 205},   {229, 229, 229},
                                        {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                        {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    if (colour >= 0x2000000) {
        long sgr = colour - 0x2000000;
        // Foreground numbers in two runs: 30 to 37 are entries 0 to 7, and 90 to 97 entries 8 to
        // 15. So 34 gives 4 and 97 gives 15. Backgrounds were already brought to these numbers
        // when they were stored.
        int n = static_cast<int>(sgr < 90 ? sgr - 30 : sgr - 90 + 8);
        return rgb(Base[n][0], Base[n][1], Base[n][2]);
    }
    if (colour >= 0x1000000) {
        int n = static_cast<int>(colour - 0x1000000);
        if (n < 16) return rgb(Base[n][0], Base[n][1], Base[n][2]);
        if (n >= 232) return rgb(8 + 10 * (n - 232), 8 + 10 * (n - 232), 8 + 10 * (n - 232));
        static constexpr int Level[6] = {0, 95, 135, 175, 215, 255};
        // Entries 16 to 231 are a cube of six levels for each component, red changing slowest.
        // Entry 231 becomes 215, which is 5, 5, 5, or white; entry 16 becomes 0, or black.
        n -= 16;
        return rgb(Level[n / 36], Level[n / 6 % 6], Level[n % 6]);
    }
    return rgb(static_cast<int>(colour >> 16), static_cast<int>(colour >> 8 & 0xFF), static_cast<int>(colour & 0xFF));
}

// The largest difference, over an 8x6 grid of regions of the box and the
// three channels, between the mean colour of a region's cells and the mean
// of the frame's pixels under it.
double RegionDeviation(const CellTerminal& t, const CellBox& box, const TestScreen& screen) {
    double worst = 0;
    for (int gy = 0; gy < 6; ++gy)
        for (int gx = 0; gx < 8; ++gx) {
            // Both edges come from the same formula, so one region's end is the next one's start
            // and no cell is left out or counted twice. The box must have at least 8 columns and 6
            // rows, or a region would be empty and its mean a division by zero.
            int x0 = box.cols * gx / 8, x1 = box.cols * (gx + 1) / 8, y0 = box.rows * gy / 6, y1 = box.rows * (gy + 1) / 6;
            std::array<double, 3> shown{}, wanted{};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const CellTerminal::Cell& c = t.At(box.left + x, box.top + y);
                    double share = Coverage(c.ch);
                    // A blank's foreground is not looked at. It may be the terminal's default,
                    // stored as -1, which is no colour that Rgb could turn into components.
                    std::array<double, 3> fg = share > 0 ? Rgb(c.fg) : std::array<double, 3>{}, bg = Rgb(c.bg);
                    for (int k = 0; k < 3; ++k) shown[k] += share * fg[k] + (1 - share) * bg[k];
                }
            // The pixel edges are worked out from the cell edges and not from the grid, so that
            // both means cover the same part of the picture.
            int px0 = x0 * W / box.cols, px1 = x1 * W / box.cols, py0 = y0 * H / box.rows, py1 = y1 * H / box.rows;
            for (int y = py0; y < py1; ++y)
                for (int x = px0; x < px1; ++x) {
                    std::uint32_t c = screen.At(x, y);
                    wanted[0] += c >> 16;
                    wanted[1] += c >> 8 & 0xFF;
                    wanted[2] += c & 0xFF;
                }
            double cells = (x1 - x0) * (y1 - y0), pixels = (px1 - px0) * (py1 - py0);
            // The worst region and channel decide, not an average, so a single area that drifted
            // in colour cannot hide behind many good ones.
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(shown[k] / cells - wanted[k] / pixels));
        }
    return worst;
}

TEST_F(SymbolPainterTest, EachDepthKeepsTheFramesColoursOverRegions) {
    const TestScreen all(AllColours);
    const TestScreen busy(Busy);
    // Measured: 24-bit 0.0 to 1.1; 256 colours 1.1 to 2.9 on the busy
    // frame, 2.4 to 6.0 on every colour; 16 colours 8.5 to 12.1 on the busy
    // frame. Of every colour the 16 miss some far (by 67): where only a mix
    // of the brightest colours gives one (full green with some red and
    // blue), the nearest of them leaves a difference no later cell takes.
    struct Case {
        ColourDepth colours;
        // The largest deviation allowed, in steps of an 8-bit component, set a little above the
        // measured values.
        double within;
        bool everyColour;
    };
    for (const Case& c : {Case{ColourDepth::Direct, 2, true}, Case{ColourDepth::Indexed256, 7, true},
                          Case{ColourDepth::Indexed16, 14, false}}) {
        for (const TestScreen* screen : {&all, &busy})
            // Pictures of 60, 50 and 24 rows above the status row.
            for (TerminalGeometry g : {TerminalGeometry{200, 61, 0, 0}, TerminalGeometry{160, 51, 0, 0},
                                       TerminalGeometry{80, 25, 0, 0}}) {
                if (screen == &all && !c.everyColour) continue;
                SCOPED_TRACE(testing::Message() << static_cast<int>(c.colours) << " " << g.cols << "x" << g.rows
                                                << (screen == &all ? " all colours" : " busy"));
                auto painter = MakeTerminalPainter(TerminalMode::Symbols, c.colours, TerminalReplies{});
                CellTerminal t(g.cols, g.rows);
                t.Run(painter->Paint(screen->Screen(), g, true));
                ASSERT_TRUE(t.errors.empty()) << t.errors.front();
                double deviation = RegionDeviation(t, FitCells(PictureArea(g)), *screen);
                EXPECT_LE(deviation, c.within);
            }
    }
}

TEST_F(SymbolPainterTest, ATerminalColourStaysThatColourInEveryCell) {
    // Black and white halves: both are colours of the terminal's own, shown
    // as they are, with no dither.
    TestScreen halves([](int x, int) { return static_cast<std::uint8_t>(x < 320 ? 1 : 2); });
    // Colour 1 takes bytes 3 to 5 of the DAC and colour 2 bytes 6 to 8. 63 is the DAC's full
    // level, which becomes 255.
    std::fill(halves.dac + 3, halves.dac + 6, 0);
    std::fill(halves.dac + 6, halves.dac + 9, 63);
    struct Case {
        ColourDepth colours;
        long black, white;
    };
    // The expected values are in the form CellTerminal stores. Of the 256 colours, the black and
    // white expected are the corners of the colour cube, 16 and 231, whereas the 16 colours use
    // attributes 30 and 97.
    for (const Case& c : {Case{ColourDepth::Direct, 0, 0xFFFFFF}, Case{ColourDepth::Indexed256, 0x1000000 + 16, 0x1000000 + 231},
                          Case{ColourDepth::Indexed16, 0x2000000 + 30, 0x2000000 + 97}}) {
        SCOPED_TRACE(static_cast<int>(c.colours));
        TerminalGeometry g{200, 61, 0, 0};  // 60 rows of picture above the status row
        auto painter = MakeTerminalPainter(TerminalMode::Symbols, c.colours, TerminalReplies{});
        CellTerminal t(g.cols, g.rows);
        t.Run(painter->Paint(halves.Screen(), g, true));
        ASSERT_TRUE(t.errors.empty()) << t.errors.front();
        CellBox box = FitCells(PictureArea(g));
        int wrong = 0;
        for (int y = box.top; y < box.top + box.rows; ++y)
            for (int x = box.left; x < box.left + box.cols; ++x) {
                const CellTerminal::Cell& cell = t.At(x, y);
                // The box is 160 columns wide, so its middle, column 80, lies exactly on pixel 320
                // where the colours meet. No cell covers both halves, and each one can be held to
                // a single colour.
                long want = x - box.left < box.cols / 2 ? c.black : c.white;
                // Only a blank will do. A block character with the same colour in front and behind
                // would look alike, but is not what a flat colour should be drawn as.
                if (cell.ch != ' ' || cell.bg != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The first frame of our own data files: the walls in front, the night-blue
// background above and below them.
TestScreen FirstFrameOfOurData() {
    testing_pc::WorkFolder folder;
    std::string error;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_TRUE(assetgen::WriteAssets(folder.path().string(), error)) << error;
    testing_pc::RecordingHost host;
    EXPECT_EQ(pc::RunPc(host, pc::AdapterConfig{}, &StartProgram), 0);
    // A screen of index 0 throughout, returned as it is when no frame was recorded, so that
    // reading the first frame below is not attempted on an empty list. The caller's check of the
    // background colour then runs against this screen.
    TestScreen screen([](int, int) { return 0; });
    if (host.frames.empty()) return screen;
    screen.pixels = host.frames[0];
    // The recorded frame holds indexes alone. The colours come from the machine as the run left
    // it, so this must follow RunPc.
    std::memcpy(screen.dac, pc::CurrentMachine().dac, sizeof screen.dac);
    return screen;
}

// A flat area is drawn in one colour pair in fewer colours: every cell
// whose pixels are all the background is the same cell, with no dither
// carried into it (a navy and black checker, as a colour no terminal
// colour matches once gave), and the parts of the picture keep their
// colours as closely as before. The letterbox is drawn as the same cell.
TEST_F(SymbolPainterTest, AFlatAreaIsOneColourPair) {
    const TestScreen frame = FirstFrameOfOurData();
    const std::uint32_t night = frame.Colour(0);
    ASSERT_EQ(night, 0x101424u) << "our data's background is not the night blue it was";
    struct Case {
        ColourDepth colours;
        double within;  // the closeness of the picture's parts (EachDepthKeepsTheFramesColoursOverRegions)
    };
    for (const Case& c : {Case{ColourDepth::Direct, 2}, Case{ColourDepth::Indexed256, 7},
                          Case{ColourDepth::Indexed16, 14}})
        for (TerminalGeometry g : {TerminalGeometry{160, 50, 0, 0}, TerminalGeometry{200, 61, 0, 0},
                                   TerminalGeometry{81, 40, 0, 0}}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.colours) << " " << g.cols << "x" << g.rows);
            auto painter = MakeTerminalPainter(TerminalMode::Symbols, c.colours, TerminalReplies{});
            CellTerminal t(g.cols, g.rows);
            t.Run(painter->Paint(frame.Screen(), g, true));
            ASSERT_TRUE(t.errors.empty()) << t.errors.front();
            const CellBox box = FitCells(PictureArea(g));
            // The cells whose pixels are all background, and those of the
            // letterbox.
            std::set<std::tuple<char32_t, long, long>> flat;
            int flatCells = 0;
            for (int y = 0; y < g.rows - 1; ++y)
                for (int x = 0; x < g.cols; ++x) {
                    const bool inside = x >= box.left && x < box.left + box.cols && y >= box.top && y < box.top + box.rows;
                    // Letterbox cells have no pixels under them and count as background from the
                    // start; for cells inside the box the loop below decides.
                    bool background = true;
                    if (inside) {
                        // One pixel more than the cell's own share is looked at on the right, and
                        // below in the next line, so that a cell touching the picture is not taken
                        // for flat. In a box 160 wide, cell 1 covers pixels 4 to 7 and is checked
                        // over 4 to 8.
                        const int x0 = (x - box.left) * W / box.cols, x1 = (x - box.left + 1) * W / box.cols + 1;
                        const int y0 = (y - box.top) * H / box.rows, y1 = (y - box.top + 1) * H / box.rows + 1;
                        // The extra pixel would lie outside the frame for the last row and column,
                        // hence the cut to its size.
                        for (int py = y0; py < std::min(y1, H) && background; ++py)
                            for (int px = x0; px < std::min(x1, W) && background; ++px)
                                background = frame.pixels[py * W + px] == 0;
                    }
                    if (!background) continue;
                    const CellTerminal::Cell& cell = t.At(x, y);
                    // A blank shows its background alone.
                    flat.insert({cell.ch, cell.ch == ' ' ? -1 : cell.fg, cell.bg});
                    ++flatCells;
                }
            // Guards the check that follows: with hardly any flat cells, finding them all alike
            // would prove little.
            EXPECT_GT(flatCells, box.cols * 2) << "no background to speak of";
            EXPECT_EQ(flat.size(), 1u) << "the background is drawn in " << flat.size() << " ways";
            EXPECT_LE(RegionDeviation(t, box, frame), c.within);
            // Exact colour can be asked of 24-bit output alone. With fewer colours the background
            // is a nearest match and the character is left open, provided that it is the same
            // everywhere.
            if (c.colours == ColourDepth::Direct && !flat.empty()) {
                EXPECT_EQ(std::get<0>(*flat.begin()), U' ');
                EXPECT_EQ(std::get<2>(*flat.begin()), static_cast<long>(night));
            }
        }
}

// Of the rows above the status row; in a terminal too small for one, of all.
TEST(HalfBlockPainter, IsTheHalfBlockFrame) {
    const TestScreen busy(Busy);
    auto painter = MakeTerminalPainter(TerminalMode::HalfBlocks, ColourDepth::Indexed16, TerminalReplies{});
    ASSERT_TRUE(painter);
    // A terminal of 30 rows keeps one for the status, so the frame has 29. One of 9 rows has no
    // status row and the frame uses them all.
    EXPECT_EQ(painter->Paint(busy.Screen(), TerminalGeometry{100, 30, 0, 0}, false),
              DrawTerminalFrame(busy.Screen(), 100, 29));
    EXPECT_EQ(painter->Paint(busy.Screen(), TerminalGeometry{30, 9, 0, 0}, false),
              DrawTerminalFrame(busy.Screen(), 30, 9));
}

// Every pixel mode clears the rows above the status row only and places
// its image within them; a terminal too small for a status row is cleared
// and used whole (the modes whose image moves the cursor below it keep a
// spare row of their own there).
TEST(PixelPainters, LeaveTheStatusRowAlone) {
    const TestScreen busy(Busy);
    struct Case {
        TerminalMode mode;
        bool spare;
    };
    for (const Case& c : {Case{TerminalMode::Sixel, true}, Case{TerminalMode::Kitty, false}, Case{TerminalMode::Iterm, true}})
        for (TerminalGeometry g : {TerminalGeometry{100, 40, 8, 16}, TerminalGeometry{90, 31, 8, 16},
                                   TerminalGeometry{200, 68, 7, 15}, TerminalGeometry{60, 9, 8, 16}}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " " << g.cols << "x" << g.rows);
            auto painter = MakeTerminalPainter(c.mode, ColourDepth::Direct, TerminalReplies{});
            ASSERT_TRUE(painter);
            std::string out = painter->Paint(busy.Screen(), g, true);
            // Of the geometries here the one with 9 rows is below the limit. It takes the other
            // side of every check that follows.
            bool status = g.rows >= 10;
            EXPECT_EQ(HasStatusRow(g), status);
            // The two ways of clearing exclude each other: erasing the whole screen would wipe the
            // status row, and is expected only where there is none.
            EXPECT_EQ(out.find("\x1b[2J") != std::string::npos, !status);
            EXPECT_EQ(out.find(ClearAbove(g)) != std::string::npos, status);
            PixelPlacement p = PlacePixels(PictureArea(g), 0, 0, c.spare && !status, c.mode == TerminalMode::Iterm);
            // The image's top and the rows it takes, below which the
            // cursor may go.
            std::string move = "\x1b[" + std::to_string(p.row + 1) + ";" + std::to_string(p.col + 1) + "H";
            EXPECT_NE(out.find(move), std::string::npos) << "not at the placement's cell";
            // Rounded up, since an image that ends inside a row still takes that row. For sixels
            // in 200x68 cells of 7x15, the pad of 7 makes the image 967 pixels high, which is 65
            // rows. Starting at row 1 it ends above row 66, clear of the status row at 67.
            int rows = (p.imageHeight + g.cellHeight - 1) / g.cellHeight;
            EXPECT_GT(rows, 0);
            int below = p.row + rows;
            if (status) EXPECT_LE(below, g.rows - 1) << "the image reaches the status row";
            else EXPECT_LE(below, c.spare ? g.rows - 1 : g.rows);
        }
}

}  // namespace
