// How the terminal view draws the PC's screen: the ways a terminal can show
// a picture, which of them a terminal has, where the picture goes, and the
// painters that turn a frame into the bytes for each way.
//
// Pixel graphics (sixel, the kitty graphics protocol, iTerm2's inline
// images) show the 640x480 frame pixel for pixel at an integer scale.
// Elsewhere Chafa picks character cells of many block shapes with colours
// matched to the frame (24-bit, 256 or 16 colours, as the terminal has), and
// the half-block view needs nothing but 24-bit colour.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace frontend {

enum class TerminalMode { Sixel, Kitty, Iterm, Symbols, HalfBlocks };

// The names PILLARS_TERMINAL takes: sixel, kitty, iterm, symbols, halfblocks.
std::optional<TerminalMode> ParseTerminalMode(std::string_view name);
const char* TerminalModeName(TerminalMode mode);
bool IsPixelMode(TerminalMode mode);

enum class ColourDepth { Direct, Indexed256, Indexed16 };

// What the environment says of the terminal, through Chafa's terminal
// database (TERM, COLORTERM, TERM_PROGRAM and the like).
struct TerminalTraits {
    std::optional<TerminalMode> pixels;  // the pixel protocol the terminal is known for
    bool maybeKitty = false;             // worth asking whether it speaks the kitty protocol
    ColourDepth colours = ColourDepth::Direct;
};

// envp: NAME=value strings, ending with a null pointer.
TerminalTraits TraitsFromEnvironment(const char* const* envp);

// A report the terminal sends in answer to a query, as the key decoder
// finds it among the keys: a control sequence (introducer '[', its
// parameters and intermediates in body, then final), or a control string
// (introducer '_' APC, 'P' DCS, ']' OSC, '^' PM or 'X' SOS, its text in
// body).
struct TerminalReply {
    char introducer = '[';
    std::string body;
    char final = 0;
    bool operator==(const TerminalReply&) const = default;
};

// What the terminal told about itself at start.
struct TerminalReplies {
    bool attributes = false;            // it answered the device attributes query (DA1)
    bool sixel = false;                 // ... and listed sixel graphics (attribute 4)
    bool kitty = false;                 // it acknowledged a kitty graphics query
    int cellWidth = 0, cellHeight = 0;  // one cell in pixels (CSI 16 t)
    int areaWidth = 0, areaHeight = 0;  // the text area in pixels (CSI 14 t)
    int sixelRegisters = 0;             // sixel colour registers (XTSMGRAPHICS)
    int sixelWidth = 0, sixelHeight = 0;  // the largest sixel image (XTSMGRAPHICS)
    bool directColour = false;          // it keeps a 24-bit colour as such (DECRQSS)

    // Takes in one reply; those of no query of ours change nothing.
    void Take(const TerminalReply& reply);
};

// The queries sent at start, ending with DA1, which every terminal answers:
// its answer tells that all the others have been answered too. askColour
// sets a 24-bit background and asks what the terminal made of it.
std::string TerminalQueries(bool askPixelSize, bool askSixel, bool askKitty, bool askColour);

// The mode to draw in: the one asked for, else the best the terminal
// confirms (kitty, then iTerm2, then sixel), else Chafa's symbols. A
// terminal that answered nothing is taken at the environment's word.
TerminalMode ChooseTerminalMode(std::optional<TerminalMode> asked, const TerminalTraits& traits,
                                const TerminalReplies& replies);

// The terminal as the painters see it.
struct TerminalGeometry {
    int cols = 0, rows = 0;
    int cellWidth = 0, cellHeight = 0;  // pixels; 0 when unknown
    bool operator==(const TerminalGeometry&) const = default;
};

// Where a picture of cells goes: left, top (0-based) and its size in cells.
struct CellBox {
    int left, top, cols, rows;
    bool operator==(const CellBox&) const = default;
};

// The half-block view. Each cell shows two pixels, one above the other, so
// the picture has width pixels across and height pixels down, and takes
// (height + 1) / 2 rows, starting at cell (left, top) (0-based).
struct TerminalPicture {
    int left, top, width, height;
    bool operator==(const TerminalPicture&) const = default;
};

// The largest picture that keeps 4:3 (a cell being twice as tall as it is
// wide) in the terminal, centred. Nothing fits in a terminal without cells.
TerminalPicture FitTerminal(int cols, int rows);

// The bytes that draw the screen in half blocks over the whole terminal:
// every cell written once, row by row, the letterbox in palette colour 0,
// each colour sent only when it differs from the cell before.
std::string DrawTerminalFrame(const pc::Screen& screen, int cols, int rows);

// The largest 4:3 box of cells that fits, centred; cells of unknown size
// are taken to be twice as tall as wide.
CellBox FitCells(const TerminalGeometry& geometry);

// Where the frame goes in pixel graphics: scale x scale terminal pixels per
// screen pixel, the largest integer scale that fits the area (at least 1),
// centred. An image starts at the top-left of a cell; its pad pixels of
// colour 0 before the frame centre it to the pixel. In a terminal too small
// for even 1:1, the middle of the frame is shown.
struct PixelPlacement {
    int scale = 1;
    int col = 0, row = 0;                // the image's top-left cell
    int padLeft = 0, padTop = 0;         // colour-0 pixels before the frame
    int cropX = 0, cropY = 0;            // the part of the scaled frame shown
    int cropWidth = 0, cropHeight = 0;
    int imageWidth = 0, imageHeight = 0;  // the whole image, pads included
    bool operator==(const PixelPlacement&) const = default;
};

// maxWidth/maxHeight: the largest image the terminal takes (0: no limit);
// spareRow keeps the last row free (terminals that move the cursor below an
// image would scroll the screen); wholeCells pads the image to whole cells.
PixelPlacement PlacePixels(const TerminalGeometry& geometry, int maxWidth, int maxHeight, bool spareRow,
                           bool wholeCells);

// The frame (its placement's image) as a sixel image, DCS to ST: only the
// colours it uses, each exactly as the DAC holds it, to the percent that
// sixel colours carry; distinct DAC colours stay distinct.
std::string EncodeSixel(const pc::Screen& screen, const PixelPlacement& placement);

// The placement's image in 8-bit RGB (channels per pixel: 3) or RGBA (4),
// row by row.
std::string PlacedImage(const pc::Screen& screen, const PixelPlacement& placement, int channels);

// Turns frames into the bytes that show them in one way.
class TerminalPainter {
public:
    virtual ~TerminalPainter() = default;
    virtual TerminalMode Mode() const = 0;
    // The bytes that show the screen; what the terminal shows is forgotten
    // first when whole is set (nothing is known of it: draw it all). A
    // painter that can sends only what changed since its last frame.
    virtual std::string Paint(const pc::Screen& screen, const TerminalGeometry& geometry, bool whole) = 0;
};

// A painter for mode, or none where Chafa cannot make one (its canvas).
// colours: for symbols; replies: the terminal's limits for sixel images.
std::unique_ptr<TerminalPainter> MakeTerminalPainter(TerminalMode mode, ColourDepth colours,
                                                     const TerminalReplies& replies);

}  // namespace frontend
