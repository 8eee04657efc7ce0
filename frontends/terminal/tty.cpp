#include "frontends/terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace frontend {

volatile sig_atomic_t g_raw = 0;
int g_winchPipe[2] = {-1, -1};

namespace {

termios g_savedTermios;
volatile sig_atomic_t g_alternate = 0;  // the alternate screen is up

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
        WriteAllRaw(LeaveSequence.data(), LeaveSequence.size());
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

}  // namespace

void AlternateScreenUp() { g_alternate = 1; }
void AlternateScreenDown() { g_alternate = 0; }
bool IsAlternateScreenUp() { return g_alternate != 0; }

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

std::optional<WindowSize> WindowSizeOf(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
    return WindowSize{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

}  // namespace frontend
