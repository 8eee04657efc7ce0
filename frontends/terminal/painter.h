// Painters turn the PC's screen into the bytes that show it on the
// terminal, one way each (frontends/terminal/capabilities.h): sixel.cpp,
// kitty.cpp and iterm2.cpp in pixel graphics (pixel_painter.h), symbols.cpp
// and half_blocks.cpp in character cells.
#pragma once

#include <memory>
#include <string>

#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/placement.h"
#include "platform/host.h"

namespace frontends::terminal {

class TerminalPainter {
public:
    virtual ~TerminalPainter() = default;
    virtual TerminalMode Mode() const = 0;
    // The bytes that show the screen; what the terminal shows is forgotten
    // first when whole is set (nothing is known of it: draw it all). A
    // painter that can sends only what changed since its last frame.
    virtual std::string Paint(const pc::Screen& screen, const TerminalGeometry& geometry, bool whole) = 0;
};

// A painter for mode. colours: for symbols; replies: the terminal's limits
// for sixel images.
std::unique_ptr<TerminalPainter> MakeTerminalPainter(TerminalMode mode, ColourDepth colours,
                                                     const TerminalReplies& replies);

// The painters of each mode.
std::unique_ptr<TerminalPainter> MakeHalfBlockPainter();
std::unique_ptr<TerminalPainter> MakeSymbolPainter(ColourDepth colours);
std::unique_ptr<TerminalPainter> MakeSixelPainter(const TerminalReplies& replies);
std::unique_ptr<TerminalPainter> MakeKittyPainter();
std::unique_ptr<TerminalPainter> MakeItermPainter();

}  // namespace frontends::terminal
