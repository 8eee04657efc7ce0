// The walk-through in a text terminal: the PC's screen drawn in pixel
// graphics or character cells by a painter (frontends/terminal/painter.h)
// in the mode the terminal's capabilities allow, the keys read from the
// terminal in raw mode (frontends/terminal/tty.h) and decoded
// (frontends/terminal/key_decoder.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/clip.h"
#include "frontends/settings.h"
#include "frontends/terminal/capabilities.h"
#include "frontends/terminal/key_decoder.h"
#include "frontends/terminal/painter.h"
#include "platform/host.h"
#include "frontends/keyboard_host.h"

namespace frontends::terminal {

// How the terminal view is to draw.
struct TerminalOptions {
    TerminalOptions(std::optional<TerminalMode> mode = std::nullopt, int replyWaitMs = 300,
                    std::optional<ColourDepth> colours = std::nullopt)
        : mode(mode), replyWaitMs(replyWaitMs), colours(colours) {}

    std::optional<TerminalMode> mode;    // the mode asked for; otherwise the terminal's best
    int replyWaitMs;                     // how long the terminal has to answer the queries at start
    std::optional<ColourDepth> colours;  // the symbols' colours asked for; otherwise the terminal's
};

// The options PILLARS_TERMINAL sets (sixel, kitty, iterm, symbols,
// symbols:24bit, symbols:256, symbols:16 or halfblocks). Any other value is
// reported in one line on standard error, and the mode is detected.
TerminalOptions TerminalOptionsFromEnvironment();

// Shows the PC's screen in the terminal on standard output while the PC is
// in graphics mode (on the alternate screen, cursor hidden), reads keys from
// standard input in raw mode, and gives the terminal back as it found it
// whichever way the program ends. The terminal is the process's own: one
// TerminalHost at a time. From its making on, SIGPIPE is ignored for the
// rest of the process (frontends/terminal/tty.h, IgnoreBrokenPipes).
//
// The first time it shows the screen it asks the terminal what it can do,
// unless the options name a mode that needs no answers.
//
// A walk played through it (WalkHost) waits as the keyboard does, and its
// notes are held back like the program's lines. F12, F11, F2, F1 and Home
// are the front end's keys, never the program's. F11 starts and stops a
// clip of the frames shown; F2 shows the window's map, and there is none in
// the terminal: the status row says where it is. What they did shows for a
// while on the status row (the terminal's last,
// frontends/terminal/placement.h), besides the lines told once the
// terminal is given back. F1 shows the keys over the picture until the next
// key, which only hides them; Home starts the walk again
// (walks::RestartPress).
//
// A mode in pixels asked for inside tmux or screen, which pass none, gives
// the symbols, and a line and the status row say why.
class TerminalHost : public KeyboardHost {
public:
    explicit TerminalHost(TerminalOptions options = {});
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    void ScreenModeChanged(const pc::Screen& screen) override;
    // Goes into the clip being recorded (F11), if any.
    void FramePresented(const pc::Screen& screen) override;
    std::optional<pc::KeyPress> WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) override;
    // Held back, as the program's lines are.
    void WriteMessages(std::string_view lines) override;
    // Held back while the picture covers the terminal, written when it is
    // given back.
    void Output(std::string_view bytes) override;

    // Gives the terminal back if the picture still covers it.
    void Finish();

    // The letters that stand for the arrows (W A S D unless set).
    void SetKeys(KeyBindings keys) { keys_ = std::move(keys); }
    // The hint of the keys goes on the status row for a while once the
    // picture is up.
    void ShowKeyHintAtStart() { hintAsked_ = true; }
    // The program starts again (Home): the status row says so.
    void PcReset() override;
    bool HelpShown() const { return helpShown_; }

    // The mode the frames are drawn in, once the first has been.
    std::optional<TerminalMode> Mode() const;

private:
    void Enter();
    void Leave();
    void ChoosePainter();
    void AwaitReplies(TerminalReplies& replies);
    void Resized(const pc::Screen& screen);
    void Retaken();
    TerminalGeometry Measure() const;
    void Draw(const pc::Screen& screen);
    void Paint(const pc::Screen& screen);
    bool Send();
    void OpenFrameOutput();
    void CloseFrameOutput();
    bool Flush();
    bool Gone();
    bool Sending() const { return sent_ < pending_.size(); }
    std::optional<Keystroke> ReadKey(const pc::Screen* screen, PlayingWalk& walk, bool& due);
    std::optional<pc::KeyPress> ReadKeyboardOrWalk(const pc::Screen& screen, PlayingWalk& walk, bool& due);
    bool Write(std::string_view bytes);
    void Arrived(std::string_view bytes);
    void WriteHeldMessages();
    void FrontEndCommand(FrontEndKey key, const pc::Screen& screen);
    void SaveScreenshot(const pc::Screen& screen);
    void ToggleClip(const pc::Screen& screen);
    void ShowHelp();
    void HideHelp(const pc::Screen& screen);
    std::string HelpBytes(const TerminalGeometry& geometry) const;
    void NoteRefusedMode(const std::string& refused);
    void ShowStatus(std::string text, std::optional<std::chrono::steady_clock::time_point> until);
    std::string StatusBytes(const TerminalGeometry& geometry) const;
    std::optional<int> StatusWaitMs();

    TerminalOptions options_;
    std::unique_ptr<TerminalPainter> painter_;
    TerminalReplies replies_;
    ColourDepth colours_ = ColourDepth::Direct;
    int startCols_ = 0, startRows_ = 0;   // the terminal's size in cells when it answered
    std::deque<Keystroke> earlyKeys_;     // typed while the terminal was answering

    bool showing_ = false;          // the alternate screen is up
    bool ending_ = false;           // the program is to end: Ctrl-C, or the terminal went away
    bool drawn_ = false;            // the painter knows what the terminal shows

    // The frame being sent: the terminal has taken pending_ up to sent_.
    // Its bytes go to frameOut_ (the terminal, written without waiting) as
    // it takes them, so that keys are read meanwhile; without frameOut_, in
    // pieces of SendPiece (what a pipe takes whole once it has room).
    static constexpr std::size_t SendPiece = 4096;
    int frameOut_ = -1;
    std::string pending_;
    std::size_t sent_ = 0;
    // The newest frame, kept while the one before is sent; painted then.
    bool kept_ = false;
    std::vector<std::uint8_t> keptPixels_;
    std::uint8_t keptDac_[768] = {};
    std::uint8_t dac_[768] = {};
    std::string heldOutput_;
    std::string heldMessages_;      // lines for standard error, held like heldOutput_
    // The note on the status row (none: empty), shown until statusUntil_
    // (none: while the clip records), and the terminal's size when it was
    // last written, so that a frame for a new size writes it again.
    std::string status_;
    std::optional<std::chrono::steady_clock::time_point> statusUntil_;
    std::optional<TerminalGeometry> statusGeometry_;
    bool hintAsked_ = false;        // the key hint goes on the status row with the picture
    bool helpShown_ = false;        // F1's keys cover the picture; frames wait until they go
    KeyDecoder decoder_;
    std::chrono::steady_clock::time_point lastInput_{};  // when the terminal last sent a byte
    int escapeWaitMs_ = EscapeWaitMs;  // how long the rest of a sequence is waited for
    ClipRecorder clip_;
    KeyBindings keys_;
};

}  // namespace frontends::terminal
