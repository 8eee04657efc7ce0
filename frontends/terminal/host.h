// The walk-through in a text terminal: the PC's screen drawn in pixel
// graphics or character cells (frontends/terminal/graphics.h), the keys read
// from the terminal in raw mode.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "frontends/terminal/graphics.h"
#include "platform/host.h"
#include "walks/session.h"

namespace frontend {

// What the terminal sends: a key press, or a reply to a query.
using TerminalInput = std::variant<pc::KeyPress, TerminalReply>;

// Turns the bytes a terminal sends into the BIOS's keys and the terminal's
// replies. All that comes from the terminal passes through here, so this is
// where a key can be told apart from the rest.
class KeyDecoder {
public:
    void Feed(std::string_view bytes) { bytes_ += bytes; }

    // The next key or reply in the bytes fed so far. Bytes that may be the
    // start of a longer sequence wait for more, unless idle says no more
    // came in time: then an escape byte on its own is the Escape key.
    std::optional<TerminalInput> NextInput(bool idle);

    // The next key, passing over replies.
    std::optional<pc::KeyPress> Next(bool idle);

    // Bytes are waiting for the rest of a sequence.
    bool Waiting() const { return !bytes_.empty(); }

private:
    std::string bytes_;
};

// How the terminal view is to draw.
struct TerminalOptions {
    std::optional<TerminalMode> mode;  // the mode asked for; otherwise the terminal's best
    int replyWaitMs = 300;             // how long the terminal has to answer the queries at start
};

// The options PILLARS_TERMINAL sets (sixel, kitty, iterm, symbols or
// halfblocks). Any other value is reported in one line on standard error,
// and the mode is detected.
TerminalOptions TerminalOptionsFromEnvironment();

// Shows the PC's screen in the terminal on standard output while the PC is
// in graphics mode (on the alternate screen, cursor hidden), reads keys from
// standard input in raw mode, and gives the terminal back as it found it
// whichever way the program ends. The terminal is the process's own: one
// TerminalHost at a time.
//
// The first time it shows the screen it asks the terminal what it can do,
// unless the options name a mode that needs no answers.
//
// A walk played through it (WalkHost) waits as the keyboard does, and its
// notes are held back like the program's lines. F12 and F2 are the front
// end's keys, never the program's; F2 shows the window's map, and there is
// none in the terminal.
class TerminalHost : public KeyboardHost {
public:
    explicit TerminalHost(TerminalOptions options = {});
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    void ScreenModeChanged(const pc::Screen& screen) override;
    std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) override;
    // Held back, as the program's lines are.
    void Note(std::string_view lines) override;
    // Held back while the picture covers the terminal, written when it is
    // given back.
    void Output(std::string_view bytes) override;

    // Gives the terminal back if the picture still covers it.
    void Finish();

    // The mode the frames are drawn in, once the first has been.
    std::optional<TerminalMode> Mode() const;

private:
    void Enter();
    void Leave();
    void ChoosePainter();
    void AwaitReplies(TerminalReplies& replies);
    TerminalGeometry Measure() const;
    void Draw(const pc::Screen& screen);
    std::optional<pc::KeyPress> ReadKey(const pc::Screen* screen, PlayingWalk& walk, bool& due);
    std::optional<pc::KeyPress> ReadKeyboardOrWalk(const pc::Screen& screen, PlayingWalk& walk, bool& due);
    bool Write(std::string_view bytes);
    void WriteHeldNotes();

    TerminalOptions options_;
    std::unique_ptr<TerminalPainter> painter_;
    TerminalReplies replies_;
    int startCols_ = 0, startRows_ = 0;   // the terminal's size in cells when it answered
    std::deque<pc::KeyPress> earlyKeys_;  // typed while the terminal was answering

    bool showing_ = false;          // the alternate screen is up
    bool ending_ = false;           // the program is to end: Ctrl-C, or the terminal went away
    bool drawn_ = false;            // the terminal shows the last frame
    std::uint8_t dac_[768] = {};
    std::string heldOutput_;
    std::string heldNotes_;         // lines for standard error, held like heldOutput_
    KeyDecoder decoder_;
};

}  // namespace frontend
