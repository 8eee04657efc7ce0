#include "frontends/terminal/pixel_painter.h"

namespace frontend {

namespace {

// Cells of unknown size in pixel graphics are taken to be this large.
constexpr int GuessedCellWidth = 8, GuessedCellHeight = 16;

// The bytes that fill the whole terminal with colour 0, where the picture
// goes over it.
std::string ClearInColourZero(std::uint32_t colour) {
    std::string out = "\x1b[0;48;2;";
    AppendNumber(out, colour >> 16);
    out += ';';
    AppendNumber(out, (colour >> 8) & 0xFF);
    out += ';';
    AppendNumber(out, colour & 0xFF);
    out += "m\x1b[2J\x1b[0m";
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
    PixelPlacement placement = PlacePixels(geometry, maxWidth_, maxHeight_, spareRow_, wholeCells_);
    std::uint32_t border = Colours(screen)[0];
    if (whole || Moved(geometry, placement, border)) Clear(out, geometry, placement, border);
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
                         std::uint32_t border) {
    out += ClearInColourZero(border);
    geometry_ = geometry;
    placement_ = placement;
    border_ = border;
    painted_ = true;
    shown_.Forget();
}

}  // namespace frontend
