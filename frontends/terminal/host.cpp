// The terminal host's life: taking the terminal (raw mode, the alternate
// screen, the painter chosen from what it answers), following its size and
// a stop, giving it back with the lines held meanwhile, and the program's
// wait for a key. The frames' way out is in sending.cpp, the keys in
// key_reading.cpp, the front end's own keys and the status row in
// front_end_keys.cpp.
#include "frontends/terminal/host.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/guidance.h"
#include "frontends/save_result.h"
#include "frontends/terminal/tty.h"
#include "output/output.h"

namespace frontends::terminal {

TerminalOptions TerminalOptionsFromEnvironment() {
    TerminalOptions options;
    const char* asked = std::getenv("PILLARS_TERMINAL");
    if (!asked || !*asked) return options;
    if (std::optional<TerminalChoice> choice = ParseTerminalChoice(asked)) {
        options.mode = choice->mode;
        options.colours = choice->colours;
    } else {
        std::fprintf(stderr,
                     "pillars: PILLARS_TERMINAL=%s is none of sixel, kitty, iterm, symbols, symbols:24bit, "
                     "symbols:256, symbols:16, halfblocks; the terminal's own best is used\n",
                     output::PrintableName(asked).c_str());
    }
    return options;
}

TerminalHost::TerminalHost(TerminalOptions options) : options_(options) {
    // A walk or sums file on a pipe whose reader stops fails as a write
    // error, told once the terminal is back.
    IgnoreBrokenPipes();
}

TerminalHost::~TerminalHost() { Finish(); }

std::optional<TerminalMode> TerminalHost::Mode() const {
    if (!painter_) return std::nullopt;
    return painter_->Mode();
}

void TerminalHost::Enter() {
    if (showing_) return;
    EnterRawMode();
    CatchEndingSignals();
    CatchWinch();
    DrainWinch();
    AlternateScreenUp();
    showing_ = true;
    drawn_ = false;
    OpenFrameOutput();
    Write(EnterSequence);
    if (!painter_) ChoosePainter();
    if (hintAsked_) {
        // It goes up with the first frame, its status row written whole.
        hintAsked_ = false;
        status_ = KeyHint();
        statusUntil_ = std::chrono::steady_clock::now() + KeyHintTime;
    }
}

// Asks the terminal what it can show (unless the mode asked for needs no
// answer), picks the mode, and makes its painter; where none can be made,
// the symbols, then half blocks.
void TerminalHost::ChoosePainter() {
    TerminalTraits traits = TraitsFromEnvironment(environ);
    TerminalReplies replies;
    std::optional<TerminalMode> asked = options_.mode;
    bool askPixels = !asked || IsPixelMode(*asked);
    // Chafa's database is careful with 24-bit colour; the terminal may have it all the same.
    bool askColour = (!asked || *asked == TerminalMode::Symbols) && !options_.colours &&
                     traits.colours != ColourDepth::Direct;
    std::optional<WindowSize> size = WindowSizeOf(STDOUT_FILENO);
    if (size) replies.TakeWindowSize(*size);
    if ((askPixels || askColour) && options_.replyWaitMs > 0) {
        bool knowPixels = size && KnowsCellPixels(*size);
        startCols_ = size ? size->cols : 0;
        startRows_ = size ? size->rows : 0;
        bool sixel = !asked || *asked == TerminalMode::Sixel;
        bool kitty = !asked && traits.maybeKitty;
        if (Write(TerminalQueries(askPixels && !knowPixels, sixel, kitty, askColour))) AwaitReplies(replies);
    }
    replies_ = replies;
    colours_ = options_.colours ? *options_.colours
               : replies.directColour ? ColourDepth::Direct
                                      : traits.colours;
    TerminalMode mode = ChooseTerminalMode(asked, traits, replies);
    NoteRefusedMode(AskedModeRefused(asked, traits, replies));
    painter_ = MakeTerminalPainter(mode, colours_, replies);
    if (!painter_) painter_ = MakeTerminalPainter(TerminalMode::Symbols, colours_, replies);
    if (!painter_) painter_ = MakeTerminalPainter(TerminalMode::HalfBlocks, colours_, replies);
}

// The terminal's size changed. A mode in pixels asks a terminal that
// answered at start again what goes with the size: its area in pixels
// where the kernel does not tell, the largest sixel image (which grows and
// shrinks with the window in some). Then the screen is drawn anew.
void TerminalHost::Resized(const pc::Screen& screen) {
    std::optional<TerminalMode> mode = Mode();
    if (mode && IsPixelMode(*mode) && replies_.attributes && options_.replyWaitMs > 0) {
        std::optional<WindowSize> size = WindowSizeOf(STDOUT_FILENO);
        bool askPixels = !(size && KnowsCellPixels(*size));
        bool sixel = *mode == TerminalMode::Sixel;
        if (askPixels || sixel) {
            TerminalReplies replies = replies_;
            replies.attributes = false;  // its answer comes last again
            if (size) {
                startCols_ = size->cols;
                startRows_ = size->rows;
            }
            if (Write(TerminalQueries(askPixels, sixel, false, false))) AwaitReplies(replies);
            replies.attributes = true;
            bool newLimit = replies.sixelWidth != replies_.sixelWidth || replies.sixelHeight != replies_.sixelHeight ||
                            replies.areaWidth != replies_.areaWidth || replies.areaHeight != replies_.areaHeight;
            replies_ = replies;
            // The sixel painter keeps the largest image it may send.
            if (sixel && newLimit) {
                if (auto painter = MakeTerminalPainter(*mode, colours_, replies_)) {
                    painter_ = std::move(painter);
                    drawn_ = false;
                }
            }
        }
    }
    if (helpShown_) ShowHelp();
    Draw(screen);
}

// The terminal was given back for a stop and is taken again: what it shows
// is the shell's, and the picture goes on it whole. What was left of the
// frame being sent is not wanted.
void TerminalHost::Retaken() {
    pending_.clear();
    sent_ = 0;
    kept_ = false;
    drawn_ = false;
}

// Reads the terminal's replies until the device attributes come (the last
// of them) or the time is up. Keys typed meanwhile are kept for the program.
void TerminalHost::AwaitReplies(TerminalReplies& replies) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.replyWaitMs);
    for (;;) {
        while (auto input = decoder_.NextInput(false)) {
            if (auto key = KeystrokeOf(*input)) {
                earlyKeys_.push_back(*key);
                continue;
            }
            replies.Take(std::get<TerminalReply>(*input));
            if (replies.attributes) return;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        int ready = poll(&in, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        char buffer[512];
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;  // the terminal is gone: the key read finds out
        decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        lastInput_ = std::chrono::steady_clock::now();
    }
}

void TerminalHost::Leave() {
    if (!showing_) return;
    showing_ = false;
    // The frame kept back is not wanted now; the rest of the one being sent
    // goes out whole before the terminal is given back.
    kept_ = false;
    Flush();
    CloseFrameOutput();
    if (IsAlternateScreenUp()) {
        // Kitty keeps images apart from the text: they go with the picture.
        if (Mode() == TerminalMode::Kitty) Write("\x1b_Ga=d,d=A,q=2\x1b\\");
        Write(LeaveSequence);
        AlternateScreenDown();
    }
    LeaveRawMode();
    ReleaseWinch();
    ReleaseEndingSignals();
    if (!heldOutput_.empty()) {
        std::string lines;
        lines.swap(heldOutput_);
        pc::Host::Output(lines);
    }
    WriteHeldMessages();
}

void TerminalHost::WriteHeldMessages() {
    if (heldMessages_.empty() || showing_) return;
    std::fputs(heldMessages_.c_str(), stderr);
    std::fflush(stderr);
    heldMessages_.clear();
}

void TerminalHost::Finish() {
    // A clip still recording when the program ends is saved as it is.
    if (clip_.Recording()) heldMessages_ += SavedMessage(clip_.Stop());
    Leave();
    LeaveRawMode();
    ReleaseEndingSignals();
    WriteHeldMessages();
}

void TerminalHost::Output(std::string_view bytes) {
    if (showing_) heldOutput_ += bytes;
    else pc::Host::Output(bytes);
}

void TerminalHost::FramePresented(const pc::Screen& screen) { clip_.Presented(screen); }

// The graphics mode's screen is blank until the program's first frame,
// which is painted whole when the program waits for its first key: the
// blank screen is never painted on its own.
void TerminalHost::ScreenModeChanged(const pc::Screen& screen) {
    if (screen.graphics) Enter();
    else Leave();
}

// The terminal's size in cells, and of a cell in pixels where it tells.
TerminalGeometry TerminalHost::Measure() const {
    std::optional<WindowSize> size = WindowSizeOf(STDOUT_FILENO);
    if (!size) size = WindowSizeOf(STDIN_FILENO);
    return MeasureTerminal(size.value_or(WindowSize{}), replies_, startCols_, startRows_);
}

void TerminalHost::WriteMessages(std::string_view lines) {
    heldMessages_ += lines;
    WriteHeldMessages();
}

std::optional<pc::KeyPress> TerminalHost::WaitKeyOrWalk(const pc::Screen& screen, PlayingWalk& walk) {
    pc::KeyPress taken = pc::EscapeKey;
    bool due = false;
    if (!ending_) {
        std::optional<pc::KeyPress> key;
        if (screen.graphics) {
            Enter();
            if (!drawn_ || screen.fresh || std::memcmp(dac_, screen.dac, sizeof dac_) != 0) Draw(screen);
            if (!ending_) key = ReadKeyboardOrWalk(screen, walk, due);
        } else {
            // Text mode: the program's lines are on the terminal as they
            // are; the key is read without the picture.
            bool wasRaw = g_raw;
            EnterRawMode();
            key = ReadKeyboardOrWalk(screen, walk, due);
            if (!wasRaw) {
                LeaveRawMode();
                ReleaseEndingSignals();
            }
        }
        if (due) return std::nullopt;
        // Ctrl-C ends the program as Escape does; so does a terminal that
        // went away.
        if (!key || (key->count == 1 && key->codes[0] == 3)) ending_ = true;
        else taken = *key;
    }
    return taken;
}

}  // namespace frontends::terminal
