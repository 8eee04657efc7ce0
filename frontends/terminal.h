// The walk-through in a text terminal: the PC's screen drawn with half-block
// characters in 24-bit colour, the keys read from the terminal in raw mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace frontend {

// Where the picture goes in a terminal of cols x rows character cells. Each
// cell shows two pixels, one above the other, so the picture has width
// pixels across and height pixels down, and takes (height + 1) / 2 rows,
// starting at cell (left, top) (0-based).
struct TerminalPicture {
    int left, top, width, height;
    bool operator==(const TerminalPicture&) const = default;
};

// The largest picture that keeps 4:3 (a cell being twice as tall as it is
// wide) in the terminal, centred. Nothing fits in a terminal without cells.
TerminalPicture FitTerminal(int cols, int rows);

// The bytes that draw the screen (graphics mode) over the whole terminal:
// every cell written once, row by row, the letterbox in palette colour 0,
// each colour sent only when it differs from the cell before.
std::string DrawTerminalFrame(const pc::Screen& screen, int cols, int rows);

// Turns the bytes a terminal sends for key presses into the BIOS's keys.
class KeyDecoder {
public:
    void Feed(std::string_view bytes) { bytes_ += bytes; }

    // The next key in the bytes fed so far. Bytes that may be the start of a
    // longer sequence wait for more, unless idle says no more came in time:
    // then an escape byte on its own is the Escape key.
    std::optional<pc::KeyPress> Next(bool idle);

    // Bytes are waiting for the rest of a sequence.
    bool Waiting() const { return !bytes_.empty(); }

private:
    std::string bytes_;
};

// Shows the PC's screen in the terminal on standard output while the PC is
// in graphics mode (on the alternate screen, cursor hidden), reads keys from
// standard input in raw mode, and gives the terminal back as it found it
// whichever way the program ends. The terminal is the process's own: one
// TerminalHost at a time.
class TerminalHost : public pc::Host {
public:
    TerminalHost();
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    void ScreenModeChanged(const pc::Screen& screen) override;
    pc::KeyPress WaitKey(const pc::Screen& screen) override;
    // Held back while the picture covers the terminal, written when it is
    // given back.
    void Output(std::string_view bytes) override;

    // Gives the terminal back if the picture still covers it.
    void Finish();

private:
    void Enter();
    void Leave();
    void Draw(const pc::Screen& screen);
    std::optional<pc::KeyPress> ReadKey(const pc::Screen* screen);
    bool Write(std::string_view bytes);
    void WriteHeldNotes();

    bool showing_ = false;          // the alternate screen is up
    bool ending_ = false;           // the program is to end: Ctrl-C, or the terminal went away
    bool drawn_ = false;            // the terminal shows the last frame
    int cols_ = 0, rows_ = 0;
    std::uint8_t dac_[768] = {};
    std::string heldOutput_;
    std::string heldNotes_;         // lines for standard error, held like heldOutput_
    KeyDecoder decoder_;
};

// Runs the program in the terminal and returns its exit code.
int RunInTerminal();

}  // namespace frontend
