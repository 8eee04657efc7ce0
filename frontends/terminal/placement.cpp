/*
 * Fits the picture into a terminal, measured in half-block pixels, character cells or real pixels,
 * and builds the image for the last of these. PlacePixels settles scale, crop, cell and pads;
 * SourceColumns and SourceRow map image pixels back through those numbers, and PlacedImage looks
 * the results up in the palette. Nothing is kept between calls, so a column map fits only the
 * placement it was made from.
 */
#include "frontends/terminal/placement.h"

#include <algorithm>

#include "frontends/terminal/paint_support.h"

namespace frontends::terminal {

namespace {

constexpr int Width = pc::ScreenWidth, Height = pc::ScreenHeight;

}  // namespace

TerminalPicture FitTerminal(int cols, int rows) {
    if (cols <= 0 || rows <= 0) return TerminalPicture{0, 0, 0, 0};
    // Half-block pixels count as square, so 2 * rows of them down allow 8 * rows / 3 across: 80 by
    // 24 cells give width 64, height 48 and left 8.
    int width = static_cast<int>(std::min<long long>(cols, 8LL * rows / 3));
    int height = static_cast<int>(std::min<long long>(2LL * rows, (3LL * width + 2) / 4));
    int cellRows = (height + 1) / 2;
    return TerminalPicture{(cols - width) / 2, (rows - cellRows) / 2, width, height};
}

CellBox FitCells(const TerminalGeometry& g) {
    if (g.cols <= 0 || g.rows <= 0) return CellBox{0, 0, 0, 0};
    long long cw = g.cellWidth, ch = g.cellHeight;
    if (cw <= 0 || ch <= 0) {
        cw = 1;
        ch = 2;
    }
    // width * cw : height * ch = 4 : 3, rounded to the nearest cell.
    long long cols = std::min<long long>(g.cols, (4LL * g.rows * ch) / (3 * cw));
    // Cells much wider than tall can bring the division to 0.
    cols = std::max<long long>(cols, 1);
    long long rows = std::clamp<long long>((3 * cols * cw + 2 * ch) / (4 * ch), 1, g.rows);
    return CellBox{static_cast<int>((g.cols - cols) / 2), static_cast<int>((g.rows - rows) / 2), static_cast<int>(cols),
                   static_cast<int>(rows)};
}

PixelPlacement PlacePixels(const TerminalGeometry& g, int maxWidth, int maxHeight, bool spareRow, bool wholeCells) {
    PixelPlacement p;
    // The default placement has an image of size 0, from which SourceColumns and PlacedImage make
    // empty results.
    if (g.cols <= 0 || g.rows <= 0 || g.cellWidth <= 0 || g.cellHeight <= 0) return p;
    if (g.cellWidth > MaxCellPixels || g.cellHeight > MaxCellPixels) return p;
    const long long cw = g.cellWidth, ch = g.cellHeight;
    long long usableRows = spareRow && g.rows > 1 ? g.rows - 1LL : g.rows;
    long long areaWidth = g.cols * cw, areaHeight = usableRows * ch;
    long long fitWidth = maxWidth > 0 ? std::min<long long>(areaWidth, maxWidth) : areaWidth;
    long long fitHeight = maxHeight > 0 ? std::min<long long>(areaHeight, maxHeight) : areaHeight;
    // An area smaller than the frame divides to 0; the clamp raises that to 1 and the crop below
    // cuts the frame to fit.
    long long scale = std::clamp<long long>(std::min(fitWidth / Width, fitHeight / Height), 1, 64);
    // The image, with pads of less than two cells each way, stays within
    // the cap (scale 1 always does).
    while (scale > 1 && (Width * scale + 2 * cw) * (Height * scale + 2 * ch) > MaxImagePixels) --scale;
    p.scale = static_cast<int>(scale);
    long long frameWidth = Width * scale, frameHeight = Height * scale;
    long long cropWidth = std::min(frameWidth, fitWidth), cropHeight = std::min(frameHeight, fitHeight);
    p.cropWidth = static_cast<int>(cropWidth);
    p.cropHeight = static_cast<int>(cropHeight);
    p.cropX = static_cast<int>((frameWidth - cropWidth) / 2);
    p.cropY = static_cast<int>((frameHeight - cropHeight) / 2);
    // Centred in the whole area, even when the image limit is smaller. The offset splits into
    // cells and leftover pixels: 45 with 10-pixel cells is column 4 and a pad of 5.
    long long left = (areaWidth - cropWidth) / 2, top = (areaHeight - cropHeight) / 2;
    p.col = static_cast<int>(left / cw);
    p.row = static_cast<int>(top / ch);
    p.padLeft = static_cast<int>(left % cw);
    p.padTop = static_cast<int>(top % ch);
    // Pads never push the image past the terminal's own limit.
    if (maxWidth > 0 && p.padLeft + cropWidth > maxWidth) p.padLeft = 0;
    if (maxHeight > 0 && p.padTop + cropHeight > maxHeight) p.padTop = 0;
    long long imageWidth = p.padLeft + cropWidth, imageHeight = p.padTop + cropHeight;
    if (wholeCells) {
        // Rounding up adds the extra pixels on the right and below: 645 with 10-pixel cells
        // becomes 650.
        imageWidth = (imageWidth + cw - 1) / cw * cw;
        imageHeight = (imageHeight + ch - 1) / ch * ch;
    }
    p.imageWidth = static_cast<int>(imageWidth);
    p.imageHeight = static_cast<int>(imageHeight);
    return p;
}

std::vector<int> SourceColumns(const PixelPlacement& p) {
    std::vector<int> source(static_cast<std::size_t>(p.imageWidth), -1);
    // With padLeft 2, cropX 0 and scale 3, image columns 2 to 4 show screen column 0, and 5 to 7
    // column 1.
    for (int x = 0; x < p.cropWidth; ++x) source[static_cast<std::size_t>(p.padLeft + x)] = (p.cropX + x) / p.scale;
    return source;
}

std::string PlacedImage(const pc::Screen& screen, const PixelPlacement& p, int channels) {
    std::array<std::uint32_t, 256> colour = Colours(screen);
    std::vector<int> source = SourceColumns(p);
    std::string image(static_cast<std::size_t>(p.imageWidth) * p.imageHeight * channels, '\0');
    char* out = image.data();
    for (int y = 0; y < p.imageHeight; ++y) {
        int sy = SourceRow(p, y);
        const std::uint8_t* line = sy >= 0 ? screen.pixels + sy * Width : nullptr;
        for (int x = 0; x < p.imageWidth; ++x, out += channels) {
            // Rows of padding have a null line, so it is tested before being indexed; padding on
            // any side takes colour 0.
            std::uint32_t c = colour[line && source[x] >= 0 ? line[source[x]] : 0];
            out[0] = static_cast<char>(c >> 16);
            out[1] = static_cast<char>(c >> 8);
            out[2] = static_cast<char>(c);
            // Padding is opaque too, so it shows as colour 0.
            if (channels == 4) out[3] = static_cast<char>(0xFF);
        }
    }
    return image;
}

}  // namespace frontends::terminal
