// What the painters in pixel graphics share (sixel.cpp, kitty.cpp,
// iterm2.cpp): the frame at an integer scale, centred on a terminal cleared
// to colour 0 (frontends/terminal/placement.h, PlacePixels) above the
// status row, sent again only when it changed.
#pragma once

#include <cstdint>
#include <string>

#include "frontends/terminal/paint_support.h"
#include "frontends/terminal/painter.h"

namespace frontends::terminal {

class PixelPainter : public TerminalPainter {
public:
    std::string Paint(const pc::Screen& screen, const TerminalGeometry& given, bool whole) final;

protected:
    // maxWidth, maxHeight, spareRow, wholeCells: as PlacePixels takes them.
    PixelPainter(int maxWidth, int maxHeight, bool spareRow, bool wholeCells)
        : maxWidth_(maxWidth), maxHeight_(maxHeight), spareRow_(spareRow), wholeCells_(wholeCells) {}

    // Appends the bytes of the placement's image, which goes at the cursor.
    virtual void Image(std::string& out, const pc::Screen& screen, const PixelPlacement& placement,
                       const TerminalGeometry& geometry) = 0;

private:
    // The placement changed, or the colour around the frame: the terminal
    // (the picture's rows, above a status row) is cleared, and what it
    // showed is forgotten.
    bool Moved(const TerminalGeometry& geometry, const PixelPlacement& placement, std::uint32_t border) const;
    void Clear(std::string& out, const TerminalGeometry& geometry, const PixelPlacement& placement,
               std::uint32_t border, bool status);

    int maxWidth_, maxHeight_;
    bool spareRow_, wholeCells_;
    bool painted_ = false;
    TerminalGeometry geometry_;
    PixelPlacement placement_;
    std::uint32_t border_ = 0;
    ShownFrame shown_;
};

}  // namespace frontends::terminal
