/*
 * Draws the program's screen in a terminal as rows of half blocks and turns the bytes typed there
 * into BIOS key presses. TerminalHost takes over the terminal when graphics start; WaitKey draws
 * if needed, then feeds bytes to KeyDecoder until a whole key comes out. Console output and
 * screenshot notes that come while the picture is up are held until the terminal is given back.
 * The state to restore is kept in globals, because the signal handlers have to restore it too, and
 * a change of window size reaches the key loop through a pipe.
 */
#include "frontends/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/program.h"
#include "frontends/screenshot.h"

namespace frontend {

namespace {

constexpr int Width = pc::ScreenWidth;
constexpr int Height = pc::ScreenHeight;

// Alternate screen, cursor hidden, no wrapping at the right edge (so that
// the last cell of a row can be written), and back.
constexpr char EnterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
// Undoes EnterSequence in reverse order, after resetting the colours so that none is left on the
// user's screen.
constexpr char LeaveSequence[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// The foreground colours the upper half of the cell and the background the lower, so one cell
// shows two pixels.
constexpr char UpperHalfBlock[] = "\xe2\x96\x80";  // U+2580

// A lone escape byte is the Escape key when nothing follows it this soon.
constexpr int EscapeWaitMs = 50;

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
    // For these finals the parameters are not looked at, so a cursor key with a modifier, such as
    // ESC [ 1 ; 5 A for Ctrl+Up, reads as the plain key.
    if (auto key = CursorKey(final)) return key;
    switch (final) {
        case 'Z': return Extended(15);  // Shift+Tab
        case '~': break;
        default: return std::nullopt;
    }
    int n = 0;
    std::size_t i = 0;
    // Reads the leading number and stops at a ";", so "24;2" counts as 24. The test n < 1000 comes
    // before each step, which keeps n below 10000 however many digits arrive.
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
    // The terminal's numbers skip 16 while the scan codes run on: 15 gives 63 for F5 and 17 gives
    // 64 for F6.
    if (n >= 11 && n <= 15) return Extended(static_cast<std::uint8_t>(59 + n - 11));  // F1-F5
    if (n >= 17 && n <= 21) return Extended(static_cast<std::uint8_t>(64 + n - 17));  // F6-F10
    return std::nullopt;
}

// The key of ESC O final: cursor keys and the keypad in application mode,
// F1-F4.
std::optional<pc::KeyPress> Ss3Key(char final) {
    if (auto key = CursorKey(final)) return key;
    switch (final) {
        // P to S follow each other as F1 to F4 do: P gives 59 and S gives 62.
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
    // The letters p to y stand for the keypad digits 0 to 9, so s gives '3'.
    if (final >= 'p' && final <= 'y') return pc::KeyPress::Char(static_cast<std::uint8_t>('0' + final - 'p'));
    return std::nullopt;
}

// ---- The terminal's state, also for the signal handlers -----------------

termios g_savedTermios;
// The handlers read and clear these two flags between any two steps of the normal code, hence
// volatile sig_atomic_t.
volatile sig_atomic_t g_raw = 0;        // standard input is in raw mode
volatile sig_atomic_t g_alternate = 0;  // the alternate screen is up
// OnWinch writes to the second end and ReadKey polls the first. Made once by CatchWinch and kept
// open by ReleaseWinch, so later pictures use it again.
int g_winchPipe[2] = {-1, -1};

constexpr int EndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int EndingSignalCount = sizeof EndingSignals / sizeof EndingSignals[0];
// Runs parallel to EndingSignals. An entry holds the action to put back only while g_caught at the
// same index is true.
struct sigaction g_previous[EndingSignalCount];
bool g_caught[EndingSignalCount] = {};
struct sigaction g_previousWinch;
bool g_caughtWinch = false;

// Used from the signal handlers, so it does nothing but call write. It gives up on an error other
// than EINTR, since a handler must not wait for a terminal that takes no more.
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
    // Each flag is cleared once its step is done, so a further signal or the normal way out finds
    // nothing left to undo.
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
    // The signal is blocked while its own handler runs, so this one is delivered on return, under
    // the action just put back. With the default action the process then ends by that signal, as
    // its parent expects to see.
    raise(signal);
}

// Drawing is not possible inside a handler, so it only leaves a byte to wake the poll in ReadKey.
// The pipe does not block: if it is full the byte is lost, but a wake-up is waiting in it already.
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
        // EnterRawMode and Enter both come here. Catching a signal twice would store
        // OnEndingSignal as its own predecessor, and the signal would then not end the process.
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
    // If no pipe can be made, the size is still measured at each drawing; only the redraw at the
    // moment of the change is lost.
    if (g_winchPipe[0] < 0 && pipe2(g_winchPipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
    struct sigaction action {};
    action.sa_handler = OnWinch;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes go on by themselves. poll is not restarted even so; it returns
    // EINTR, and ReadKey asks again and finds the byte.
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
    // The loop ends when the empty pipe answers with an error instead of blocking. Several size
    // changes in a row are emptied together and cost one redraw.
    while (g_winchPipe[0] >= 0 && read(g_winchPipe[0], buffer, sizeof buffer) > 0) {
    }
}

// Standard input in raw mode: bytes as they are typed, no echo, no signals
// from Ctrl-C (it arrives as a byte).
void EnterRawMode() {
    // A second call would save the raw settings as the ones to restore.
    if (g_raw) return;
    termios raw;
    if (tcgetattr(STDIN_FILENO, &raw) != 0) return;
    g_savedTermios = raw;
    // With ICRNL off the Enter key arrives as 13, not 10; with IXON off Ctrl-S and Ctrl-Q are
    // plain bytes and do not halt the output.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | INPCK | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    CatchEndingSignals();
    // Set before the change, with the handlers in place and the old settings saved, so a signal
    // that arrives in between still restores the terminal.
    g_raw = 1;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) g_raw = 0;
}

// The signal handlers stay in place; a caller that is done with the terminal releases them itself.
void LeaveRawMode() {
    if (g_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
        g_raw = 0;
    }
}

void TerminalSize(int& cols, int& rows) {
    winsize size{};
    // Standard input is asked as well, for when output is not a terminal. A size of zero counts as
    // unknown and gives 80 by 24.
    if ((ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 || ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) &&
        size.ws_col > 0 && size.ws_row > 0) {
        cols = size.ws_col;
        rows = size.ws_row;
    } else {
        cols = 80;
        rows = 24;
    }
}

// ---- Drawing ------------------------------------------------------------

struct Digits {
    char text[4];
    std::uint8_t length;
};

// Worked out at compile time, so a colour needs no number formatting while a frame is drawn. For
// 205 the three steps give 2, then 20 % 10 = 0, then 5; for 7 only the last one runs.
constexpr auto MakeDigits() {
    std::array<Digits, 256> table{};
    for (int v = 0; v < 256; ++v) {
        Digits& d = table[v];
        if (v >= 100) d.text[d.length++] = static_cast<char>('0' + v / 100);
        if (v >= 10) d.text[d.length++] = static_cast<char>('0' + v / 10 % 10);
        d.text[d.length++] = static_cast<char>('0' + v % 10);
    }
    return table;
}
constexpr auto DecimalDigits = MakeDigits();

// Builds the text of a frame and remembers the colours last sent, so a cell sends only those that
// change. This holds as long as nothing else puts colour sequences into the same string in
// between.
class FrameWriter {
public:
    explicit FrameWriter(std::string& out) : out_(out) {}

    void MoveTo(int row) {
        out_ += "\x1b[";
        // Terminal rows count from 1, so row 0 becomes ESC [1;1H.
        out_ += std::to_string(row + 1);
        out_ += ";1H";
    }
    // One cell: colour upper over colour lower.
    void Cell(std::uint32_t upper, std::uint32_t lower) {
        // With both halves alike a space does, and the foreground is left as it was. After the
        // first cell, a run of one colour costs one byte a cell.
        if (upper == lower) {
            // A blank shows only its background.
            if (bg_ != lower) {
                Sgr(nullptr, &lower);
            }
            out_ += ' ';
            return;
        }
        bool fg = fg_ != upper, bg = bg_ != lower;
        if (fg || bg) Sgr(fg ? &upper : nullptr, bg ? &lower : nullptr);
        out_ += UpperHalfBlock;
    }

private:
    // Wider than a colour, so it equals none of them and the first cell sends what it needs.
    static constexpr std::uint64_t Unknown = ~std::uint64_t{0};

    void Colour(std::uint32_t rgb) {
        // The colour is 0xRRGGBB, so 0xFF8000 adds ";255;128;0".
        for (int shift : {16, 8, 0}) {
            out_ += ';';
            const Digits& d = DecimalDigits[(rgb >> shift) & 0xFF];
            out_.append(d.text, d.length);
        }
    }
    void Sgr(const std::uint32_t* fg, const std::uint32_t* bg) {
        out_ += "\x1b[";
        if (fg) {
            out_ += "38;2";
            Colour(*fg);
            fg_ = *fg;
        }
        if (bg) {
            out_ += fg ? ";48;2" : "48;2";
            Colour(*bg);
            bg_ = *bg;
        }
        out_ += 'm';
    }

    std::string& out_;
    std::uint64_t fg_ = Unknown, bg_ = Unknown;
};

}  // namespace

TerminalPicture FitTerminal(int cols, int rows) {
    if (cols <= 0 || rows <= 0) return TerminalPicture{0, 0, 0, 0};
    // A cell is taken as twice as high as wide, so rows give 2 * rows square pixels, and a 4:3
    // picture of that height is 8 * rows / 3 wide. 80 by 24 gives 64 by 48 pixels with 8 columns
    // free on the left; 100 by 50 gives 100 by 75, in 38 rows with 6 free above. A terminal of at
    // least one cell gets a picture of at least one pixel.
    int width = static_cast<int>(std::min<long long>(cols, 8LL * rows / 3));
    int height = static_cast<int>(std::min<long long>(2LL * rows, (3LL * width + 2) / 4));
    int cellRows = (height + 1) / 2;
    return TerminalPicture{(cols - width) / 2, (rows - cellRows) / 2, width, height};
}

std::string DrawTerminalFrame(const pc::Screen& screen, int cols, int rows) {
    std::string out;
    if (cols <= 0 || rows <= 0) return out;
    out.reserve(static_cast<std::size_t>(cols) * rows * 8);
    // The palette is converted once a frame to 0xRRGGBB, so a cell needs only a lookup.
    std::uint32_t colour[256];
    for (int i = 0; i < 256; ++i)
        colour[i] = std::uint32_t{pc::DacTo8Bit(screen.dac[i * 3])} << 16 |
                    std::uint32_t{pc::DacTo8Bit(screen.dac[i * 3 + 1])} << 8 | pc::DacTo8Bit(screen.dac[i * 3 + 2]);
    const std::uint32_t border = colour[0];

    TerminalPicture p = FitTerminal(cols, rows);
    // The screen pixel nearest the middle of each picture pixel.
    std::vector<int> sourceX(static_cast<std::size_t>(p.width)), sourceY(static_cast<std::size_t>(p.height));
    // 2x + 1 over twice the width is the middle of pixel x. With 640 screen pixels and a picture
    // 64 wide, x = 0 reads column 5 and x = 63 column 635, so the result stays inside the screen.
    for (int x = 0; x < p.width; ++x) sourceX[x] = static_cast<int>((2LL * x + 1) * Width / (2LL * p.width));
    for (int y = 0; y < p.height; ++y) sourceY[y] = static_cast<int>((2LL * y + 1) * Height / (2LL * p.height));
    const int pictureRows = (p.height + 1) / 2;

    FrameWriter writer(out);
    for (int row = 0; row < rows; ++row) {
        writer.MoveTo(row);
        // The picture line in the upper half of this row. It is negative above the picture and is
        // used only when inPicture holds.
        const int py = 2 * (row - p.top);
        const bool inPicture = row >= p.top && row < p.top + pictureRows;
        const std::uint8_t* upperLine = inPicture ? screen.pixels + sourceY[py] * Width : nullptr;
        // With an odd height the last row has no lower line and that half stays border: at height
        // 75 the last py is 74, and 75 is past the end.
        const std::uint8_t* lowerLine = inPicture && py + 1 < p.height ? screen.pixels + sourceY[py + 1] * Width : nullptr;
        // Border cells are written too, so the frame covers whatever was on the terminal and no
        // clearing is needed after a change of size.
        for (int col = 0; col < cols; ++col) {
            std::uint32_t upper = border, lower = border;
            if (upperLine && col >= p.left && col < p.left + p.width) {
                int sx = sourceX[col - p.left];
                upper = colour[upperLine[sx]];
                if (lowerLine) lower = colour[lowerLine[sx]];
            }
            writer.Cell(upper, lower);
        }
    }
    out += "\x1b[0m";
    return out;
}

// Takes the next key off the front of the bytes held. With idle false, an unfinished escape
// sequence stays in place and nothing is returned, so the caller can feed more and ask again. With
// idle true nothing more is expected, and the escape byte becomes the Escape key. Bytes and
// sequences that stand for no key are dropped on the way.
std::optional<pc::KeyPress> KeyDecoder::Next(bool idle) {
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
            // Walks over the parameter bytes to the final one. In ESC [ 1 5 ~ it stops at 4, so
            // the parameters are the two characters "15" and CsiKey gives F5.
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
            if (linuxFunctionKey) {
                if (final >= 'A' && final <= 'E') key = Extended(static_cast<std::uint8_t>(59 + final - 'A'));
            } else if (second == '[') {
                key = CsiKey(std::string_view(bytes_).substr(2, i - 2), final);
            } else {
                key = Ss3Key(final);
            }
            // The sequence is removed whole even when it names no key; otherwise its letters would
            // be read as typed characters.
            bytes_.erase(0, i + 1);
            if (key) return key;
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

// ---- The host -----------------------------------------------------------

TerminalHost::TerminalHost() = default;

TerminalHost::~TerminalHost() { Finish(); }

// Writes all the bytes or sets ending_. A terminal that does not block may be full for a while, so
// the loop waits up to 100 ms for room and tries again.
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
    // EnterRawMode returns early when input is not a terminal, but the alternate screen has to be
    // undone on a signal in that case too.
    CatchEndingSignals();
    CatchWinch();
    // Size changes from before this point do not matter, as the first drawing measures the
    // terminal itself.
    DrainWinch();
    // Set before the sequence is sent, so a signal in the middle of the write still leaves the
    // alternate screen.
    g_alternate = 1;
    showing_ = true;
    drawn_ = false;
    Write(EnterSequence);
}

void TerminalHost::Leave() {
    if (!showing_) return;
    // Cleared first, because WriteHeldNotes at the end writes nothing while it is set.
    showing_ = false;
    if (g_alternate) {
        Write(LeaveSequence);
        g_alternate = 0;
    }
    LeaveRawMode();
    ReleaseWinch();
    ReleaseEndingSignals();
    // Written only after the alternate screen is gone; text sent there would vanish with it.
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

// Can run twice, from RunInTerminal and again from the destructor; the second time the flags are
// clear and nothing is held. Leave returns at once when no picture is up, so raw mode and the
// handlers are also undone here on their own.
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

void TerminalHost::Draw(const pc::Screen& screen) {
    TerminalSize(cols_, rows_);
    // Kept so that WaitKey can tell when the palette has changed since this drawing.
    std::memcpy(dac_, screen.dac, sizeof dac_);
    Write(DrawTerminalFrame(screen, cols_, rows_));
    drawn_ = true;
}

std::optional<pc::KeyPress> TerminalHost::ReadKey(const pc::Screen* screen) {
    for (;;) {
        if (auto key = decoder_.Next(false)) return key;
        // poll skips an entry whose descriptor is -1. In text mode there is no picture to redraw,
        // so the resize pipe is left out that way.
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {screen ? g_winchPipe[0] : -1, POLLIN, 0}};
        // With the short timeout, a result of 0 means nothing followed the bytes already held, and
        // Next(true) settles them as they are. Otherwise the wait has no limit.
        int ready = poll(fds, 2, decoder_.Waiting() ? EscapeWaitMs : -1);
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
        // A hang-up or an error goes through read as well, which still delivers bytes typed before
        // it and then reports the end.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[256];
            ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return std::nullopt;  // the terminal is gone
            decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
    }
}

pc::KeyPress TerminalHost::WaitKey(const pc::Screen& screen) {
    // Once ending_ is set each further wait answers Escape at once, so the program can leave its
    // loops without a terminal.
    if (ending_) return pc::EscapeKey;
    std::optional<pc::KeyPress> key;
    if (screen.graphics) {
        Enter();
        // The picture is sent again only if none was drawn since Enter, the program has drawn
        // anew, or the palette differs from the one last shown.
        if (!drawn_ || screen.fresh || std::memcmp(dac_, screen.dac, sizeof dac_) != 0) Draw(screen);
        if (ending_) return pc::EscapeKey;
        // F12 (ESC [ 2 4 ~) saves the frame on screen and is no key for the
        // program; where it went is told once the terminal is given back.
        while ((key = ReadKey(&screen)) && IsScreenshotKey(*key)) heldNotes_ += TakeScreenshot(screen);
    } else {
        // Text mode: the program's lines are on the terminal as they are;
        // the key is read without the picture.
        bool wasRaw = g_raw;
        EnterRawMode();
        while ((key = ReadKey(nullptr)) && IsScreenshotKey(*key)) heldNotes_ += TakeScreenshot(screen);
        // Only what this call switched on is switched off, so between keys in text mode the
        // terminal echoes and handles Ctrl-C as usual.
        if (!wasRaw) {
            LeaveRawMode();
            ReleaseEndingSignals();
        }
    }
    // Ctrl-C ends the program as Escape does; so does a terminal that went
    // away.
    if (!key || (key->count == 1 && key->codes[0] == 3)) {
        ending_ = true;
        return pc::EscapeKey;
    }
    return *key;
}

int RunInTerminal() {
    TerminalHost host;
    int code = pc::RunPc(host, pc::AdapterConfig{}, &StartProgram);
    // Called before the return so that the terminal is back and the held lines are out by the time
    // the caller gets the exit code.
    host.Finish();
    return code;
}

}  // namespace frontend
