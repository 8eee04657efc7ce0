// What the terminal can show and how large it is: the ways a terminal can
// show a picture, which of them it has (from the environment and from its
// answers to our queries), and its size in cells and pixels.
//
// Pixel graphics (sixel, the kitty graphics protocol, iTerm2's inline
// images) show the 640x480 frame pixel for pixel at an integer scale.
// Elsewhere character cells of many block shapes show it with colours
// matched to the frame (24-bit, 256 or 16 colours, as the terminal has), and
// the half-block view needs nothing but 24-bit colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/placement.h"
#include "frontends/terminal/tty.h"

namespace frontends::terminal {

enum class TerminalMode { Sixel, Kitty, Iterm, Symbols, HalfBlocks };

enum class ColourDepth { Direct, Indexed256, Indexed16 };

// The names PILLARS_TERMINAL takes: sixel, kitty, iterm, symbols, halfblocks.
std::optional<TerminalMode> ParseTerminalMode(std::string_view name);

// What PILLARS_TERMINAL asks for: a mode, and for symbols maybe the colours
// as well (symbols:24bit, symbols:256, symbols:16), which are otherwise
// detected. Nothing for any other value.
struct TerminalChoice {
    TerminalMode mode;
    std::optional<ColourDepth> colours;
    bool operator==(const TerminalChoice&) const = default;
};
std::optional<TerminalChoice> ParseTerminalChoice(std::string_view value);
const char* TerminalModeName(TerminalMode mode);
bool IsPixelMode(TerminalMode mode);


// What the environment says of the terminal, through Chafa's terminal
// database (TERM, COLORTERM, TERM_PROGRAM and the like).
struct TerminalTraits {
    std::optional<TerminalMode> pixels;  // the pixel protocol the terminal is known for
    bool maybeKitty = false;             // worth asking whether it speaks the kitty protocol
    ColourDepth colours = ColourDepth::Direct;
    // Inside a multiplexer ("tmux", "screen"), which passes no pictures from
    // outside; empty elsewhere.
    std::string multiplexer;
};

// envp: NAME=value strings, ending with a null pointer.
TerminalTraits TraitsFromEnvironment(const char* const* envp);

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
    // It (or the kernel, for it) told of cells larger than MaxCellPixels, or
    // of a larger area than such cells make: its sizes are not believed,
    // and a mode in pixels is not chosen for it.
    bool implausible = false;

    // Takes in one reply; those of no query of ours change nothing, and
    // sizes past belief are not kept (they set implausible).
    void Take(const TerminalReply& reply);
    // Takes in the size the kernel has for the terminal.
    void TakeWindowSize(const WindowSize& size);

private:
    void TakeKitty(std::string_view body);
    void TakeSetting(std::string_view body);
    void TakeSequence(std::string_view body, char final);
};

// The queries sent at start, ending with DA1, which every terminal answers:
// its answer tells that all the others have been answered too. askColour
// sets a 24-bit background and asks what the terminal made of it.
std::string TerminalQueries(bool askPixelSize, bool askSixel, bool askKitty, bool askColour);

// The mode to draw in: the one asked for, else the best the terminal
// confirms (kitty, then iTerm2, then sixel), else the symbols. A terminal
// that answered nothing is taken at the environment's word; one whose sizes
// are past belief gets symbols. A mode in pixels asked for inside a
// multiplexer gives the symbols too, unless it is sixel and the multiplexer
// lists sixels of its own (AskedModeRefused says why).
TerminalMode ChooseTerminalMode(std::optional<TerminalMode> asked, const TerminalTraits& traits,
                                const TerminalReplies& replies);

// Why the mode asked for is not the one ChooseTerminalMode chose: "tmux
// passes no sixel pictures to the terminal it runs in"; empty when it is.
std::string AskedModeRefused(std::optional<TerminalMode> asked, const TerminalTraits& traits,
                             const TerminalReplies& replies);

// The terminal's size in cells (80x24 where the kernel knows none; at most
// MaxTerminalCells each way), and of a cell in pixels: as the kernel has
// it, else as the terminal answered, else its text area when it answered
// (when it had startCols x startRows cells) over its cells, else unknown
// (0). A cell size outside 1 to MaxCellPixels is passed over.
TerminalGeometry MeasureTerminal(const WindowSize& size, const TerminalReplies& replies, int startCols,
                                 int startRows);

// The kernel's size tells how large a cell is in pixels, believably.
bool KnowsCellPixels(const WindowSize& size);

}  // namespace frontends::terminal
