#include "frontends/terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "output/signals.h"

namespace frontends::terminal {

volatile sig_atomic_t g_raw = 0;
int g_winchPipe[2] = {-1, -1};

namespace {

termios g_savedTermios;                  // as the terminal was
termios g_rawTermios;                    // as raw mode has it
volatile sig_atomic_t g_alternate = 0;   // the alternate screen is up
// What a stop gave back, to be taken again when the process goes on.
volatile sig_atomic_t g_stoppedRaw = 0, g_stoppedAlternate = 0;
volatile sig_atomic_t g_retaken = 0;     // taken again since TakeRetaken
int g_endingAction = -1;
struct sigaction g_previousWinch;
bool g_caughtWinch = false;

void WriteRaw(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Only async-signal-safe calls from here on down to the handlers' end.
void GiveBackTerminal() {
    if (g_alternate) {
        WriteRaw(STDOUT_FILENO, LeaveSequence);
        g_alternate = 0;
    }
    if (g_raw) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTermios);
        g_raw = 0;
    }
}

// What a signal that ends the process says after the terminal is back,
// where the shell may say nothing of it (or said it on the picture).
constexpr std::string_view FileSizeNote = "pillars: a file grew past the limit on file sizes (ulimit -f)\n";
constexpr std::string_view CpuTimeNote = "pillars: the limit on CPU time is reached (ulimit -t)\n";

void OnEndingSignal(int signal) {
    int savedErrno = errno;
    bool gaveBack = g_alternate || g_raw;
    GiveBackTerminal();
    if (gaveBack && signal == SIGXFSZ) WriteRaw(STDERR_FILENO, FileSizeNote);
    if (gaveBack && signal == SIGXCPU) WriteRaw(STDERR_FILENO, CpuTimeNote);
    errno = savedErrno;
}

// Stopped: the shell gets the terminal as it was, to write its prompt on.
void OnStopping() {
    int savedErrno = errno;
    g_stoppedRaw = g_stoppedRaw || g_raw;
    g_stoppedAlternate = g_stoppedAlternate || g_alternate;
    GiveBackTerminal();
    errno = savedErrno;
}

// Going on: what the stop gave back is taken again, and what is still held
// is set again (after a stop by SIGSTOP the shell has had the terminal
// meanwhile); the picture is then drawn anew. In the background the
// terminal is the shell's: it is taken once the process is brought back
// (another SIGCONT).
void OnContinued() {
    int savedErrno = errno;
    const bool raw = g_stoppedRaw || g_raw, alternate = g_stoppedAlternate || g_alternate;
    if ((raw || alternate) && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        if (raw && tcsetattr(STDIN_FILENO, TCSANOW, &g_rawTermios) == 0) g_raw = 1;
        if (alternate) {
            WriteRaw(STDOUT_FILENO, EnterSequence);
            g_alternate = 1;
        }
        g_stoppedRaw = 0;
        g_stoppedAlternate = 0;
        g_retaken = 1;
        if (g_winchPipe[1] >= 0) {
            ssize_t ignored = write(g_winchPipe[1], "c", 1);
            (void)ignored;
        }
    }
    errno = savedErrno;
}

void OnWinch(int) {
    int savedErrno = errno;
    if (g_winchPipe[1] >= 0) {
        ssize_t ignored = write(g_winchPipe[1], "w", 1);
        (void)ignored;
    }
    errno = savedErrno;
}

}  // namespace

void AlternateScreenUp() { g_alternate = 1; }
void AlternateScreenDown() { g_alternate = 0; }
bool IsAlternateScreenUp() { return g_alternate != 0; }

void CatchEndingSignals() {
    if (g_endingAction < 0) g_endingAction = output::AddEndingAction(OnEndingSignal, output::Endings::Every);
    output::SetStopActions(OnStopping, OnContinued);
}

void ReleaseEndingSignals() {
    output::SetStopActions(nullptr, nullptr);
    output::RemoveEndingAction(g_endingAction);
    g_stoppedRaw = 0;
    g_stoppedAlternate = 0;
}

bool TakeRetaken() {
    bool retaken = g_retaken != 0;
    g_retaken = 0;
    return retaken;
}

void IgnoreBrokenPipes() { output::IgnoreBrokenPipes(); }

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

void EnterRawMode() {
    if (g_raw) return;
    termios raw;
    if (tcgetattr(STDIN_FILENO, &raw) != 0) return;
    g_savedTermios = raw;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON | INPCK | PARMRK);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_rawTermios = raw;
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

std::optional<WindowSize> WindowSizeOf(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
    return WindowSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

}  // namespace frontends::terminal
