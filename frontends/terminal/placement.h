// Where the picture goes on the terminal: in half-block cells, in cells of
// block symbols, and in pixels for the pixel graphics; and the image a
// pixel placement makes of the screen.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

namespace frontends::terminal {

// What sizes from the terminal are believed. A terminal (or whatever is
// between it and the program) may report any size at all; the painters
// keep to these, so that a lying one costs no more than a real one.
inline constexpr int MaxCellPixels = 256;        // a cell is 1 to this many pixels each way
inline constexpr int MaxTerminalCells = 4096;    // columns or rows taken at most
inline constexpr long long MaxImagePixels = 32'000'000;  // the largest image sent, pads included

// The terminal as the painters see it.
struct TerminalGeometry {
    int cols = 0, rows = 0;
    int cellWidth = 0, cellHeight = 0;  // pixels; 0 when unknown
    bool operator==(const TerminalGeometry&) const = default;
};

// A terminal of at least StatusRowMinimum rows keeps its last row for the
// host's notes (a screenshot saved, a clip being recorded): the picture,
// its letterbox and the pixel images all stay in the rows above it. A
// smaller terminal gives the picture every row, and shows no notes.
inline constexpr int StatusRowMinimum = 10;

inline bool HasStatusRow(const TerminalGeometry& g) { return g.cols > 0 && g.rows >= StatusRowMinimum; }

// The part of the terminal the picture has: all of it but the status row.
inline TerminalGeometry PictureArea(TerminalGeometry g) {
    if (HasStatusRow(g)) --g.rows;
    return g;
}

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

// The largest 4:3 box of cells that fits, centred; cells of unknown size
// are taken to be twice as tall as wide.
CellBox FitCells(const TerminalGeometry& geometry);

// Where the frame goes in pixel graphics: scale x scale terminal pixels per
// screen pixel, the largest integer scale that fits the area (at least 1)
// and keeps the image within MaxImagePixels, centred. An image starts at the top-left of a cell; its pad pixels of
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

    // The image has pixels of colour 0 around the frame.
    bool Padded() const {
        return padLeft > 0 || padTop > 0 || imageWidth > padLeft + cropWidth || imageHeight > padTop + cropHeight;
    }
};

// Nothing is placed (an empty image) in a terminal whose cells are not 1 to
// MaxCellPixels pixels each way, or that has no cells.
// maxWidth/maxHeight: the largest image the terminal takes (0: no limit);
// spareRow keeps the last row free (terminals that move the cursor below an
// image would scroll the screen); wholeCells pads the image to whole cells.
PixelPlacement PlacePixels(const TerminalGeometry& geometry, int maxWidth, int maxHeight, bool spareRow,
                           bool wholeCells);

// For each image column, the screen column it shows (-1: padding).
std::vector<int> SourceColumns(const PixelPlacement& placement);

// The screen row an image row shows (-1: padding).
inline int SourceRow(const PixelPlacement& p, int y) {
    int inside = y - p.padTop;
    return inside >= 0 && inside < p.cropHeight ? (p.cropY + inside) / p.scale : -1;
}

// The placement's image in 8-bit RGB (channels per pixel: 3) or RGBA (4),
// row by row.
std::string PlacedImage(const pc::Screen& screen, const PixelPlacement& placement, int channels);

}  // namespace frontends::terminal
