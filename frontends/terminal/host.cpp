#include "frontends/terminal/host.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/clip.h"
#include "frontends/guidance.h"
#include "frontends/save_result.h"
#include "frontends/screenshot.h"
#include "frontends/terminal/paint_support.h"
#include "frontends/terminal/tty.h"
#include "output/output.h"
#include "walks/key_tokens.h"

namespace frontends::terminal {

namespace {

constexpr std::string_view RecordingNote = "Recording clip";

// The colours of F1's keys over the picture, in the 16 colours every
// terminal has: light grey on black, the keys in bold yellow.
constexpr std::string_view HelpWords = "\x1b[0;37;40m";
constexpr std::string_view HelpKeys = "\x1b[0;1;33;40m";

}  // namespace

// ---- The host -----------------------------------------------------------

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

// Control sequences go after what is left of the frame being sent, and
// wait until the terminal has taken it all.
bool TerminalHost::Write(std::string_view bytes) {
    pending_.append(bytes);
    return Flush();
}

bool TerminalHost::Flush() {
    while (Sending()) {
        ssize_t n = write(STDOUT_FILENO, pending_.data() + sent_, pending_.size() - sent_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, 100);
            continue;
        }
        if (n <= 0) return Gone();
        sent_ += static_cast<std::size_t>(n);
    }
    pending_.clear();
    sent_ = 0;
    return true;
}

bool TerminalHost::Gone() {
    ending_ = true;
    pending_.clear();
    sent_ = 0;
    kept_ = false;
    return false;
}

// The terminal opened anew for the frames' bytes, without waiting: its own
// open file, so standard output (the shell's too, and what the ending
// signals write the terminal back with) stays as it is. Only a terminal:
// a file opened anew would be written from its start.
void TerminalHost::OpenFrameOutput() {
    if (frameOut_ >= 0 || !isatty(STDOUT_FILENO)) return;
    frameOut_ = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (frameOut_ >= 0 && !isatty(frameOut_)) CloseFrameOutput();
}

void TerminalHost::CloseFrameOutput() {
    if (frameOut_ >= 0) close(frameOut_);
    frameOut_ = -1;
}

// As much of the frame being sent as the terminal takes now; once the frame
// is all out, the frame kept meanwhile is painted and sent in turn. Where
// the terminal could not be opened without waiting, a piece at a time on
// standard output after it has room, so that keys are read in between.
bool TerminalHost::Send() {
    for (int pieces = 0;; ++pieces) {
        if (!Sending()) {
            pending_.clear();
            sent_ = 0;
            if (!kept_) return true;
            kept_ = false;
            Paint(pc::Screen{true, keptPixels_.data(), keptDac_, true});
            continue;  // it may need no bytes at all
        }
        int fd = frameOut_ >= 0 ? frameOut_ : STDOUT_FILENO;
        std::size_t size = pending_.size() - sent_;
        if (frameOut_ < 0) {
            if (pieces > 0) return true;
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            int ready = poll(&out, 1, 0);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return true;
            size = std::min(size, SendPiece);
        }
        ssize_t n = write(fd, pending_.data() + sent_, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) return Gone();
        sent_ += static_cast<std::size_t>(n);
    }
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

// The mode asked for cannot be had (a mode in pixels inside tmux): a line
// for when the terminal is given back, and the status row says it at once.
void TerminalHost::NoteRefusedMode(const std::string& refused) {
    if (refused.empty() || !options_.mode) return;
    const std::string mode = TerminalModeName(*options_.mode);
    heldMessages_ += "pillars: PILLARS_TERMINAL=" + mode + ": " + refused + "; drawing in symbols instead\n";
    std::string note = refused + "; symbols instead";
    note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
    if (hintAsked_) note += ". F1 help";
    hintAsked_ = false;
    status_ = note;
    statusUntil_ = std::chrono::steady_clock::now() + KeyHintTime;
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

// A frame goes to the painter only once the terminal has taken the one
// before: until then the newest is kept, and a frame it replaces is never
// painted. So the painter's idea of what the terminal shows is always what
// was sent, and a terminal that takes the frames as they come gets each.
void TerminalHost::Draw(const pc::Screen& screen) {
    std::memcpy(dac_, screen.dac, sizeof dac_);
    // Under F1's keys the frames wait: the newest is drawn whole once they go.
    if (!painter_ || helpShown_) return;
    if (Sending()) {
        keptPixels_.assign(screen.pixels, screen.pixels + pc::ScreenWidth * pc::ScreenHeight);
        std::memcpy(keptDac_, screen.dac, sizeof keptDac_);
        kept_ = true;
        return;
    }
    kept_ = false;
    Paint(screen);
    Send();
}

// The status row is written anew after a frame drawn whole or for a new
// size: whatever the terminal had there goes.
void TerminalHost::Paint(const pc::Screen& screen) {
    TerminalGeometry geometry = Measure();
    bool whole = !drawn_;
    pending_ = painter_->Paint(screen, geometry, whole);
    sent_ = 0;
    drawn_ = true;
    if (whole || geometry != statusGeometry_) {
        pending_ += StatusBytes(geometry);
        statusGeometry_ = geometry;
    }
}

// The next key from the keyboard; nothing with due set when the walk's next
// key is due first. Redraws the screen (when given) as the terminal's size
// changes. Nothing when the terminal is gone.
std::optional<Keystroke> TerminalHost::ReadKey(const pc::Screen* screen, PlayingWalk& walk, bool& due) {
    due = false;
    for (;;) {
        // The frame goes on out as the keys are taken.
        if (!Send()) return std::nullopt;
        // Typed while the terminal answered.
        if (!earlyKeys_.empty()) {
            Keystroke key = earlyKeys_.front();
            earlyKeys_.pop_front();
            return key;
        }
        if (auto key = decoder_.Next(false)) return key;
        // Bytes that may begin a longer sequence wait for the rest until
        // the terminal has sent nothing for escapeWaitMs_; a wake-up for
        // the walk, the status row or the frame going out does not end the
        // wait.
        int timeout = -1;
        if (decoder_.Waiting()) {
            auto quiet = std::chrono::steady_clock::now() - lastInput_;
            int left = escapeWaitMs_ - static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(quiet).count());
            if (left <= 0) {
                if (auto key = decoder_.Next(true)) return key;
                if (decoder_.Waiting()) lastInput_ = std::chrono::steady_clock::now();  // never a busy loop
                continue;
            }
            timeout = left;
        }
        std::optional<int> untilDue = walk.WaitMs();
        if (!untilDue) {
            due = true;
            return std::nullopt;
        }
        if (*untilDue >= 0) timeout = timeout < 0 ? *untilDue : std::min(timeout, *untilDue);
        // The status row's note goes when its time is up.
        if (std::optional<int> untilNoteGoes = StatusWaitMs())
            timeout = timeout < 0 ? *untilNoteGoes : std::min(timeout, *untilNoteGoes);
        if (ending_) return std::nullopt;
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0},
                         {screen ? g_winchPipe[0] : -1, POLLIN, 0},
                         {!Sending() ? -1 : frameOut_ >= 0 ? frameOut_ : STDOUT_FILENO, POLLOUT, 0}};
        int ready = poll(fds, 3, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (ready == 0) continue;  // the top of the loop knows what the wait was for
        if (fds[1].revents & POLLIN) {
            DrainWinch();
            if (TakeRetaken()) Retaken();
            Resized(*screen);
            if (ending_) return std::nullopt;
        }
        // A closed standard input (POLLNVAL) is a terminal gone too.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            char buffer[256];
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return std::nullopt;  // the terminal is gone
            Arrived(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }
}

// Bytes from the terminal. Those that come while part of a sequence waits
// for them tell how far apart the link brings a sequence's bytes: the wait
// for the rest of one grows to twice that.
void TerminalHost::Arrived(std::string_view bytes) {
    const auto now = std::chrono::steady_clock::now();
    if (decoder_.Waiting()) {
        const auto gap = std::chrono::ceil<std::chrono::milliseconds>(now - lastInput_).count();
        if (gap * 2 > escapeWaitMs_) escapeWaitMs_ = static_cast<int>(std::min<long long>(gap * 2, MaxEscapeWaitMs));
    }
    decoder_.Feed(bytes);
    lastInput_ = now;
}

// F12, F11, F2 and F1 are the front end's keys: F12 saves the frame on
// screen and F11 starts and stops a clip (the status row tells what they
// did, and the line that says where the picture went is told once the
// terminal is given back); F2 shows the window's map, and there is none
// here: the status row says where it is; F1 shows the keys.
void TerminalHost::FrontEndCommand(FrontEndKey key, const pc::Screen& screen) {
    switch (key) {
        case FrontEndKey::Screenshot:
            SaveScreenshot(screen);
            break;
        case FrontEndKey::Clip:
            ToggleClip(screen);
            break;
        case FrontEndKey::Map:
            ShowStatus(NoMapHere(), std::chrono::steady_clock::now() + NoteTime);
            break;
        case FrontEndKey::Help:
            if (screen.graphics) ShowHelp();
            break;
        case FrontEndKey::Restart:
            break;  // the host's caller starts the walk again
    }
    // In text mode there is no picture to wait for: the line goes out now.
    WriteHeldMessages();
}

void TerminalHost::SaveScreenshot(const pc::Screen& screen) {
    const SaveResult saved = TakeScreenshot(screen);
    heldMessages_ += SavedMessage(saved);
    ShowStatus(SavedNote(saved, HomeFolder()), std::chrono::steady_clock::now() + SavedNoteTime(saved));
}

void TerminalHost::ToggleClip(const pc::Screen& screen) {
    if (clip_.Recording()) {
        const SaveResult saved = clip_.Stop();
        heldMessages_ += SavedMessage(saved);
        ShowStatus(SavedNote(saved, HomeFolder()), std::chrono::steady_clock::now() + SavedNoteTime(saved));
    } else if (screen.graphics) {
        clip_.Start(screen);
        ShowStatus(std::string(RecordingNote), std::nullopt);
    }
}

// F1's keys over the picture: in the middle of the picture's rows, in plain
// colours after the frame being sent (sixel and iTerm2 pictures give way
// to the words where they are written). Kitty, which keeps its images over
// the text, has its picture taken away first. The frame is drawn whole
// again once they go.
void TerminalHost::ShowHelp() {
    helpShown_ = true;
    if (!showing_ || ending_) return;
    kept_ = false;
    std::string bytes;
    const std::optional<TerminalMode> mode = Mode();
    if (mode && *mode == TerminalMode::Kitty) bytes += "\x1b_Ga=d,d=A,q=2\x1b\\\x1b[0;40m\x1b[2J";
    const TerminalGeometry geometry = Measure();
    bytes += HelpBytes(geometry);
    bytes += StatusBytes(geometry);
    statusGeometry_ = geometry;
    drawn_ = false;
    pending_ += bytes;
    Send();
}

void TerminalHost::HideHelp(const pc::Screen& screen) {
    helpShown_ = false;
    drawn_ = false;
    if (screen.graphics && showing_) Draw(screen);
}

// The keys as lines in a box in the middle of the picture's rows, cut to
// the terminal's size.
std::string TerminalHost::HelpBytes(const TerminalGeometry& geometry) const {
    const TerminalGeometry area = PictureArea(geometry);
    const std::vector<KeyHelp> keys = KeyList(FrontEnd::Terminal);
    std::size_t keysWidth = 0, whatWidth = 4;
    for (const KeyHelp& key : keys) {
        keysWidth = std::max(keysWidth, key.keys.size());
        whatWidth = std::max(whatWidth, key.what.size());
    }
    const int width = std::min<int>(static_cast<int>(keysWidth + whatWidth + 6), area.cols);
    // A blank line, the title, the keys and a blank line.
    const int lines = std::min<int>(static_cast<int>(keys.size()) + 3, area.rows);
    if (width <= 0 || lines <= 0) return {};
    const int left = (area.cols - width) / 2, top = (area.rows - lines) / 2;
    // Two blanks, the keys in a column of their own, then what they do.
    auto row = [&](int line, std::string_view keysText, std::string_view whatText) {
        std::string first = "  " + std::string(keysText), second(whatText);
        first.resize(keysWidth + 4, ' ');
        second.resize(whatWidth + 2, ' ');
        const std::size_t cut = static_cast<std::size_t>(width);
        std::string out;
        MoveTo(out, top + line, left);
        out += HelpKeys;
        out.append(first, 0, std::min(first.size(), cut));
        if (first.size() < cut) {
            out += HelpWords;
            out.append(second, 0, cut - first.size());
        }
        return out;
    };
    std::string out = "\x1b" "7";
    out += row(0, "", "");
    out += row(1, "Keys", "");
    for (int i = 0; i + 3 < lines && i < static_cast<int>(keys.size()); ++i)
        out += row(i + 2, keys[i].keys, keys[i].what);
    if (lines > 2) out += row(lines - 1, "", "");
    out += "\x1b[0m\x1b" "8";
    return out;
}

void TerminalHost::PcReset() {
    helpShown_ = false;
    ShowStatus(StartedAgain(), std::chrono::steady_clock::now() + NoteTime);
}

// The bytes that write the status row anew for a terminal of geometry:
// blank in plain attributes, then the note cut to the row's width. The
// cursor and the attributes the frames left are saved and put back.
// Nothing without a status row.
std::string TerminalHost::StatusBytes(const TerminalGeometry& geometry) const {
    if (!HasStatusRow(geometry)) return {};
    std::string out = "\x1b" "7";
    MoveTo(out, geometry.rows - 1, 0);
    out += "\x1b[0m\x1b[2K";
    out.append(status_, 0, std::min<std::size_t>(status_.size(), static_cast<std::size_t>(geometry.cols)));
    out += "\x1b" "8";
    return out;
}

// The note goes on the status row after the frame being sent, through the
// same queue, never inside it; in text mode it is only kept, for the next
// picture.
void TerminalHost::ShowStatus(std::string text, std::optional<std::chrono::steady_clock::time_point> until) {
    status_ = std::move(text);
    statusUntil_ = until;
    if (!showing_ || !drawn_ || ending_) return;
    TerminalGeometry geometry = Measure();
    std::string bytes = StatusBytes(geometry);
    statusGeometry_ = geometry;
    if (bytes.empty()) return;
    pending_ += bytes;
    Send();
}

// How long until the note on the status row goes (none: no note goes);
// a note whose time is up goes now, and the clip's note comes back while it
// records.
std::optional<int> TerminalHost::StatusWaitMs() {
    if (!statusUntil_) return std::nullopt;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*statusUntil_ - std::chrono::steady_clock::now());
    if (left.count() > 0) return static_cast<int>(std::min<long long>(left.count(), 60'000));
    ShowStatus(clip_.Recording() ? std::string(RecordingNote) : std::string(), std::nullopt);
    return std::nullopt;
}

// A key for the program: the front end's own keys are handled on the way.
// While F1's keys are shown the next key only hides them (the front end's
// own do their work too; Ctrl-C still ends the program).
std::optional<pc::KeyPress> TerminalHost::ReadKeyboardOrWalk(const pc::Screen& screen, PlayingWalk& walk,
                                                             bool& due) {
    std::optional<pc::KeyPress> key;
    while (auto stroke = ReadKey(screen.graphics ? &screen : nullptr, walk, due)) {
        auto* command = std::get_if<FrontEndKey>(&*stroke);
        auto* press = std::get_if<pc::KeyPress>(&*stroke);
        const bool interrupt = press && press->count == 1 && press->codes[0] == 3;
        if (helpShown_) {
            HideHelp(screen);
            if (!interrupt && (press || *command == FrontEndKey::Help)) continue;
        }
        if (command && *command == FrontEndKey::Restart) return walks::RestartPress;
        if (command) {
            FrontEndCommand(*command, screen);
            continue;
        }
        // W A S D (or the settings' letters) are the arrows.
        key = keys_.Mapped(*press);
        break;
    }
    return key;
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
