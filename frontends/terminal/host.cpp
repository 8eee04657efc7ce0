#include "frontends/terminal/host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontends/screenshot.h"

namespace frontend {

namespace {

// Alternate screen, cursor hidden, no wrapping at the right edge (so that
// the last cell of a row can be written), and back.
constexpr char EnterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr char LeaveSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// A lone escape byte is the Escape key when nothing follows it this soon.
constexpr int EscapeWaitMs = 50;

// F2, the window's key for its map: no key for the program here either.
constexpr bool IsMapKey(const pc::KeyPress& key) { return key.count == 2 && key.codes[0] == 0 && key.codes[1] == 60; }

// The longest control string from the terminal that is waited for.
constexpr std::size_t MaxStringLength = 1 << 16;

// ---- Key decoding -------------------------------------------------------

pc::KeyPress Extended(std::uint8_t scan) { return pc::KeyPress::Extended(scan); }

// The cursor keys, Home, End and keypad 5 end both ESC [ and ESC O
// sequences with the same letter.
std::optional<pc::KeyPress> CursorKey(char final) {
    switch (final) {
        case 'A': return Extended(72);
        case 'B': return Extended(80);
        case 'C': return Extended(77);
        case 'D': return Extended(75);
        case 'H': return Extended(71);
        case 'F': return Extended(79);
        case 'E': return Extended(76);  // keypad 5
        default: return std::nullopt;
    }
}

// The key of a control sequence ESC [ params final.
std::optional<pc::KeyPress> CsiKey(std::string_view params, char final) {
    if (auto key = CursorKey(final)) return key;
    switch (final) {
        case 'Z': return Extended(15);  // Shift+Tab
        case '~': break;
        default: return std::nullopt;
    }
    int n = 0;
    std::size_t i = 0;
    for (; i < params.size() && params[i] >= '0' && params[i] <= '9' && n < 1000; ++i) n = n * 10 + (params[i] - '0');
    if (i == 0) return std::nullopt;
    switch (n) {
        case 1: case 7: return Extended(71);  // Home
        case 2: return Extended(82);          // Insert
        case 3: return Extended(83);          // Delete
        case 4: case 8: return Extended(79);  // End
        case 5: return Extended(73);          // Page Up
        case 6: return Extended(81);          // Page Down
        case 23: return Extended(133);        // F11
        case 24: return Extended(134);        // F12
        default: break;
    }
    if (n >= 11 && n <= 15) return Extended(static_cast<std::uint8_t>(59 + n - 11));  // F1-F5
    if (n >= 17 && n <= 21) return Extended(static_cast<std::uint8_t>(64 + n - 17));  // F6-F10
    return std::nullopt;
}

// The key of ESC O final: cursor keys and the keypad in application mode,
// F1-F4.
std::optional<pc::KeyPress> Ss3Key(char final) {
    if (auto key = CursorKey(final)) return key;
    switch (final) {
        case 'P': case 'Q': case 'R': case 'S': return Extended(static_cast<std::uint8_t>(59 + final - 'P'));
        case 'M': return pc::KeyPress::Char(13);
        case 'j': return pc::KeyPress::Char('*');
        case 'k': return pc::KeyPress::Char('+');
        case 'l': return pc::KeyPress::Char(',');
        case 'm': return pc::KeyPress::Char('-');
        case 'n': return pc::KeyPress::Char('.');
        case 'o': return pc::KeyPress::Char('/');
        default: break;
    }
    if (final >= 'p' && final <= 'y') return pc::KeyPress::Char(static_cast<std::uint8_t>('0' + final - 'p'));
    return std::nullopt;
}

// ---- The terminal's state, also for the signal handlers -----------------

termios g_savedTermios;
volatile sig_atomic_t g_raw = 0;        // standard input is in raw mode
volatile sig_atomic_t g_alternate = 0;  // the alternate screen is up
int g_winchPipe[2] = {-1, -1};

constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int EndingSignalCount = sizeof EndingSignals / sizeof EndingSignals[0];
struct sigaction g_previous[EndingSignalCount];
bool g_caught[EndingSignalCount] = {};
struct sigaction g_previousWinch;
bool g_caughtWinch = false;

void WriteAllRaw(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Only async-signal-safe calls from here on down to the re-raise.
void GiveBackTerminal() {
    if (g_alternate) {
        WriteAllRaw(LeaveSequence, sizeof LeaveSequence - 1);
        g_alternate = 0;
    }
    if (g_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
        g_raw = 0;
    }
}

void OnEndingSignal(int signal) {
    int savedErrno = errno;
    GiveBackTerminal();
    // Whatever was there before decides what the signal does.
    for (int i = 0; i < EndingSignalCount; ++i)
        if (EndingSignals[i] == signal && g_caught[i]) {
            sigaction(signal, &g_previous[i], nullptr);
            g_caught[i] = false;
        }
    errno = savedErrno;
    raise(signal);
}

void OnWinch(int) {
    int savedErrno = errno;
    if (g_winchPipe[1] >= 0) {
        ssize_t ignored = write(g_winchPipe[1], "w", 1);
        (void)ignored;
    }
    errno = savedErrno;
}

void CatchEndingSignals() {
    for (int i = 0; i < EndingSignalCount; ++i) {
        if (g_caught[i]) continue;
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        if (sigaction(EndingSignals[i], &action, &g_previous[i]) != 0) continue;
        g_caught[i] = true;
        // A signal the process was told to ignore stays ignored.
        if (g_previous[i].sa_handler == SIG_IGN) {
            sigaction(EndingSignals[i], &g_previous[i], nullptr);
            g_caught[i] = false;
        }
    }
}

void ReleaseEndingSignals() {
    for (int i = 0; i < EndingSignalCount; ++i)
        if (g_caught[i]) {
            sigaction(EndingSignals[i], &g_previous[i], nullptr);
            g_caught[i] = false;
        }
}

void CatchWinch() {
    if (g_caughtWinch) return;
    if (g_winchPipe[0] < 0 && pipe2(g_winchPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnWinch;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    g_caughtWinch = sigaction(SIGWINCH, &action, &g_previousWinch) == 0;
}

void ReleaseWinch() {
    if (!g_caughtWinch) return;
    sigaction(SIGWINCH, &g_previousWinch, nullptr);
    g_caughtWinch = false;
}

void DrainWinch() {
    char buffer[64];
    while (g_winchPipe[0] >= 0 && read(g_winchPipe[0], buffer, sizeof buffer) > 0) {
    }
}

// Standard input in raw mode: bytes as they are typed, no echo, no signals
// from Ctrl-C (it arrives as a byte).
void EnterRawMode() {
    if (g_raw) return;
    termios raw;
    if (tcgetattr(STDIN_FILENO, &raw) != 0) return;
    g_savedTermios = raw;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | INPCK | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    CatchEndingSignals();
    g_raw = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) g_raw = 0;
}

void LeaveRawMode() {
    if (g_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
        g_raw = 0;
    }
}

}  // namespace

std::optional<TerminalInput> KeyDecoder::NextInput(bool idle) {
    while (!bytes_.empty()) {
        auto b = static_cast<unsigned char>(bytes_[0]);
        if (b != 27) {
            bytes_.erase(0, 1);
            if (b == 127) return pc::KeyPress::Char(8);  // the Backspace key sends DEL
            // Ctrl-@ would read as the start of an extended key, and bytes
            // of other characters than ASCII have no code of their own.
            if (b == 0 || b >= 128) continue;
            return pc::KeyPress::Char(b);
        }
        if (bytes_.size() == 1) {
            if (!idle) return std::nullopt;
            bytes_.clear();
            return pc::EscapeKey;
        }
        char second = bytes_[1];
        if (second == '[' || second == 'O') {
            std::size_t i = 2;
            bool linuxFunctionKey = second == '[' && i < bytes_.size() && bytes_[i] == '[';  // ESC [ [ A..E
            if (linuxFunctionKey) ++i;
            while (!linuxFunctionKey && i < bytes_.size() && bytes_[i] >= 0x20 && bytes_[i] <= 0x3F) ++i;
            if (i == bytes_.size()) {
                if (!idle) return std::nullopt;
                // What came was no complete sequence: the escape byte is a key.
                bytes_.erase(0, 1);
                return pc::EscapeKey;
            }
            char final = bytes_[i];
            if (final < 0x40 || final > 0x7E) {
                bytes_.erase(0, i);  // a broken sequence; its odd byte is read on its own
                continue;
            }
            std::optional<pc::KeyPress> key;
            std::optional<TerminalReply> reply;
            if (linuxFunctionKey) {
                if (final >= 'A' && final <= 'E') key = Extended(static_cast<std::uint8_t>(59 + final - 'A'));
            } else if (second == '[') {
                std::string_view params = std::string_view(bytes_).substr(2, i - 2);
                key = CsiKey(params, final);
                // A control sequence that is no key is the terminal's reply.
                if (!key) reply = TerminalReply{'[', std::string(params), final};
            } else {
                key = Ss3Key(final);
            }
            bytes_.erase(0, i + 1);
            if (key) return *key;
            if (reply) return *reply;
            continue;
        }
        if (second == '_' || second == 'P' || second == ']' || second == '^' || second == 'X') {
            // A control string, ended by ST (ESC \) or BEL: a reply. An
            // escape byte inside it that starts no ST cuts it off; an
            // unfinished one is Alt with a key once no more comes.
            std::size_t end = bytes_.find_first_of("\x1b\a", 2);
            if (end != std::string::npos && bytes_[end] == '\a') {
                TerminalReply reply{second, bytes_.substr(2, end - 2), 0};
                bytes_.erase(0, end + 1);
                return reply;
            }
            if (end != std::string::npos && end + 1 < bytes_.size()) {
                if (bytes_[end + 1] == '\\') {
                    TerminalReply reply{second, bytes_.substr(2, end - 2), 0};
                    bytes_.erase(0, end + 2);
                    return reply;
                }
                bytes_.erase(0, end);
                continue;
            }
            if (!idle && bytes_.size() < MaxStringLength) return std::nullopt;
            bytes_.erase(0, 2);
            continue;
        }
        if (second == 27) {  // Escape, then whatever the second escape byte starts
            bytes_.erase(0, 1);
            return pc::EscapeKey;
        }
        // Alt with a key: no code for the program.
        bytes_.erase(0, 2);
    }
    return std::nullopt;
}

std::optional<pc::KeyPress> KeyDecoder::Next(bool idle) {
    while (auto input = NextInput(idle))
        if (auto* key = std::get_if<pc::KeyPress>(&*input)) return *key;
    return std::nullopt;
}

// ---- The host -----------------------------------------------------------

TerminalOptions TerminalOptionsFromEnvironment() {
    TerminalOptions options;
    const char* asked = std::getenv("PILLARS_TERMINAL");
    if (!asked || !*asked) return options;
    options.mode = ParseTerminalMode(asked);
    if (!options.mode)
        std::fprintf(stderr,
                     "pillars: PILLARS_TERMINAL=%s is none of sixel, kitty, iterm, symbols, halfblocks; "
                     "the terminal's own best is used\n",
                     asked);
    return options;
}

TerminalHost::TerminalHost(TerminalOptions options) : options_(options) {}

TerminalHost::~TerminalHost() { Finish(); }

std::optional<TerminalMode> TerminalHost::Mode() const {
    if (!painter_) return std::nullopt;
    return painter_->Mode();
}

bool TerminalHost::Write(std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd out{STDOUT_FILENO, POLLOUT, 0};
            poll(&out, 1, 100);
            continue;
        }
        if (n <= 0) {
            ending_ = true;  // the terminal is gone
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void TerminalHost::Enter() {
    if (showing_) return;
    EnterRawMode();
    CatchEndingSignals();
    CatchWinch();
    DrainWinch();
    g_alternate = 1;
    showing_ = true;
    drawn_ = false;
    Write(EnterSequence);
    if (!painter_) ChoosePainter();
}

// Asks the terminal what it can show (unless the mode asked for needs no
// answer), picks the mode, and makes its painter; where Chafa cannot make
// one, Chafa's symbols, then half blocks.
void TerminalHost::ChoosePainter() {
    TerminalTraits traits = TraitsFromEnvironment(environ);
    TerminalReplies replies;
    std::optional<TerminalMode> asked = options_.mode;
    bool askPixels = !asked || IsPixelMode(*asked);
    // Chafa's database is careful with 24-bit colour; the terminal may have it all the same.
    bool askColour = (!asked || *asked == TerminalMode::Symbols) && traits.colours != ColourDepth::Direct;
    if ((askPixels || askColour) && options_.replyWaitMs > 0) {
        winsize size{};
        bool knowPixels = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_xpixel > 0 && size.ws_ypixel > 0;
        startCols_ = size.ws_col;
        startRows_ = size.ws_row;
        bool sixel = !asked || *asked == TerminalMode::Sixel;
        bool kitty = !asked && traits.maybeKitty;
        if (Write(TerminalQueries(askPixels && !knowPixels, sixel, kitty, askColour))) AwaitReplies(replies);
    }
    replies_ = replies;
    ColourDepth colours = replies.directColour ? ColourDepth::Direct : traits.colours;
    TerminalMode mode = ChooseTerminalMode(asked, traits, replies);
    painter_ = MakeTerminalPainter(mode, colours, replies);
    if (!painter_) painter_ = MakeTerminalPainter(TerminalMode::Symbols, colours, replies);
    if (!painter_) painter_ = MakeTerminalPainter(TerminalMode::HalfBlocks, colours, replies);
}

// Reads the terminal's replies until the device attributes come (the last
// of them) or the time is up. Keys typed meanwhile are kept for the program.
void TerminalHost::AwaitReplies(TerminalReplies& replies) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.replyWaitMs);
    for (;;) {
        while (auto input = decoder_.NextInput(false)) {
            if (auto* key = std::get_if<pc::KeyPress>(&*input)) {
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
    }
}

void TerminalHost::Leave() {
    if (!showing_) return;
    showing_ = false;
    if (g_alternate) {
        // Kitty keeps images apart from the text: they go with the picture.
        if (Mode() == TerminalMode::Kitty) Write("\x1b_Ga=d,d=A,q=2\x1b\\");
        Write(LeaveSequence);
        g_alternate = 0;
    }
    LeaveRawMode();
    ReleaseWinch();
    ReleaseEndingSignals();
    if (!heldOutput_.empty()) {
        std::string lines;
        lines.swap(heldOutput_);
        pc::Host::Output(lines);
    }
    WriteHeldNotes();
}

void TerminalHost::WriteHeldNotes() {
    if (heldNotes_.empty() || showing_) return;
    std::fputs(heldNotes_.c_str(), stderr);
    std::fflush(stderr);
    heldNotes_.clear();
}

void TerminalHost::Finish() {
    Leave();
    LeaveRawMode();
    ReleaseEndingSignals();
    WriteHeldNotes();
}

void TerminalHost::Output(std::string_view bytes) {
    if (showing_) heldOutput_ += bytes;
    else pc::Host::Output(bytes);
}

void TerminalHost::ScreenModeChanged(const pc::Screen& screen) {
    if (screen.graphics) {
        Enter();
        Draw(screen);
    } else {
        Leave();
    }
}

// The terminal's size in cells, and of a cell in pixels where it tells.
TerminalGeometry TerminalHost::Measure() const {
    TerminalGeometry g;
    winsize size{};
    if ((ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 || ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) &&
        size.ws_col > 0 && size.ws_row > 0) {
        g.cols = size.ws_col;
        g.rows = size.ws_row;
    } else {
        g.cols = 80;
        g.rows = 24;
        size = winsize{};
    }
    if (size.ws_xpixel >= g.cols && size.ws_ypixel >= g.rows) {
        g.cellWidth = size.ws_xpixel / g.cols;
        g.cellHeight = size.ws_ypixel / g.rows;
    } else if (replies_.cellWidth > 0 && replies_.cellHeight > 0) {
        g.cellWidth = replies_.cellWidth;
        g.cellHeight = replies_.cellHeight;
    } else if (replies_.areaWidth > 0 && replies_.areaHeight > 0 && startCols_ > 0 && startRows_ > 0) {
        // The text area's size at start, over the cells it had then.
        g.cellWidth = replies_.areaWidth / startCols_;
        g.cellHeight = replies_.areaHeight / startRows_;
    }
    return g;
}

void TerminalHost::Draw(const pc::Screen& screen) {
    std::memcpy(dac_, screen.dac, sizeof dac_);
    if (!painter_) return;
    // The whole frame goes out in one write.
    Write(painter_->Paint(screen, Measure(), !drawn_));
    drawn_ = true;
}

// The next key from the keyboard; nothing with due set when the walk's next
// key is due first. Redraws the screen (when given) as the terminal's size
// changes. Nothing when the terminal is gone.
std::optional<pc::KeyPress> TerminalHost::ReadKey(const pc::Screen* screen, PlayingWalk& walk, bool& due) {
    due = false;
    if (!earlyKeys_.empty()) {
        pc::KeyPress key = earlyKeys_.front();
        earlyKeys_.pop_front();
        return key;
    }
    for (;;) {
        if (auto key = decoder_.Next(false)) return key;
        int timeout = decoder_.Waiting() ? EscapeWaitMs : -1;
        std::optional<int> untilDue = walk.WaitMs();
        if (!untilDue) {
            due = true;
            return std::nullopt;
        }
        if (*untilDue >= 0) timeout = timeout < 0 ? *untilDue : std::min(timeout, *untilDue);
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {screen ? g_winchPipe[0] : -1, POLLIN, 0}};
        int ready = poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (ready == 0) {
            if (auto key = decoder_.Next(true)) return key;
            continue;
        }
        if (fds[1].revents & POLLIN) {
            DrainWinch();
            Draw(*screen);
            if (ending_) return std::nullopt;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[256];
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return std::nullopt;  // the terminal is gone
            decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }
}

// A key for the program: the front end's own keys are handled here (F12
// saves the frame on screen; where it went is told once the terminal is
// given back).
std::optional<pc::KeyPress> TerminalHost::ReadKeyboardOrWalk(const pc::Screen& screen, PlayingWalk& walk,
                                                             bool& due) {
    std::optional<pc::KeyPress> key;
    while ((key = ReadKey(screen.graphics ? &screen : nullptr, walk, due)) &&
           (IsScreenshotKey(*key) || IsMapKey(*key))) {
        if (IsScreenshotKey(*key)) heldNotes_ += TakeScreenshot(screen);
    }
    return key;
}

void TerminalHost::Note(std::string_view lines) {
    heldNotes_ += lines;
    WriteHeldNotes();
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

}  // namespace frontend
