#include "frontends/terminal/pixel_painter.h"

namespace frontends::terminal {

namespace {

// Cells of unknown size in pixel graphics are taken to be this large.
constexpr int GuessedCellWidth = 8, GuessedCellHeight = 16;

// Plain attributes but for colour 0 as the background.
std::string ColourZero(std::uint32_t colour) {
    std::string out = "\x1b[0;48;2;";
    AppendNumber(out, colour >> 16);
    out += ';';
    AppendNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    AppendNumber(out, colour & 0xFF);
    out += 'm';
    return out;
}

// The bytes that fill the terminal with colour 0, where the picture goes
// over it: all of it, or (status) the picture's rows only, erased from the
// screen's start to the last cell of the picture's last row.
std::string ClearInColourZero(std::uint32_t colour, const TerminalGeometry& area, bool status) {
    std::string out = ColourZero(colour);
    if (status) {
        MoveTo(out, area.rows - 1, area.cols - 1);
        out += "\x1b[1J";
    } else {
        out += "\x1b[2J";
    }
    out += "\x1b[0m";
    return out;
}

}  // namespace

std::string PixelPainter::Paint(const pc::Screen& screen, const TerminalGeometry& given, bool whole) {
    std::string out;
    if (given.cols <= 0 || given.rows <= 0) return out;
    TerminalGeometry geometry = given;
    if (geometry.cellWidth <= 0 || geometry.cellHeight <= 0) {
        geometry.cellWidth = GuessedCellWidth;
        geometry.cellHeight = GuessedCellHeight;
    }
    // Above a status row the image ends a row short of the terminal's
    // bottom already: a cursor moved below it does not scroll the screen.
    bool status = HasStatusRow(geometry);
    geometry = PictureArea(geometry);
    PixelPlacement placement = PlacePixels(geometry, maxWidth_, maxHeight_, spareRow_ && !status, wholeCells_);
    std::uint32_t border = Colours(screen)[0];
    if (whole || Moved(geometry, placement, border)) Clear(out, geometry, placement, border, status);
    // The frame the terminal shows already: nothing to send.
    if (shown_.Same(screen)) return out;
    shown_.Keep(screen);
    MoveTo(out, placement.row, placement.col);
    Image(out, screen, placement, geometry);
    return out;
}

bool PixelPainter::Moved(const TerminalGeometry& geometry, const PixelPlacement& placement,
                         std::uint32_t border) const {
    return !painted_ || geometry != geometry_ || placement != placement_ || border != border_;
}

void PixelPainter::Clear(std::string& out, const TerminalGeometry& geometry, const PixelPlacement& placement,
                         std::uint32_t border, bool status) {
    out += ClearInColourZero(border, geometry, status);
    geometry_ = geometry;
    placement_ = placement;
    border_ = border;
    painted_ = true;
    shown_.Forget();
}

}  // namespace frontends::terminal
