/*
 * Maps a terminal mode to a newly made painter that the caller owns, handing the colour depth to
 * symbols alone and the terminal's replies to sixel alone.
 */
#include "frontends/terminal/painter.h"

namespace frontends::terminal {

std::unique_ptr<TerminalPainter> MakeTerminalPainter(TerminalMode mode, ColourDepth colours,
                                                     const TerminalReplies& replies) {
    switch (mode) {
        case TerminalMode::HalfBlocks: return MakeHalfBlockPainter();
        case TerminalMode::Symbols: return MakeSymbolPainter(colours);
        case TerminalMode::Sixel: return MakeSixelPainter(replies);
        case TerminalMode::Kitty: return MakeKittyPainter();
        case TerminalMode::Iterm: return MakeItermPainter();
    }
    // Reached only when mode matches no case above; the caller then gets a null pointer, not a
    // fallback painter.
    return nullptr;
}

}  // namespace frontends::terminal
