#include "frontends/terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace frontends::terminal {

volatile sig_atomic_t g_raw = 0;
int g_winchPipe[2] = {-1, -1};

namespace {

termios g_savedTermios;
volatile sig_atomic_t g_alternate = 0;  // the alternate screen is up

// The signals that end the process which a handler can catch. The first
// ones (Ctrl-C from elsewhere, a hang-up, a crash) are caught unless they
// are ignored; the others (the limits on CPU time and file sizes, timers,
// signals for programs to use) only where nothing else handles them.
constexpr int AlwaysCaught[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int CaughtIfDefault[] = {
    SIGXFSZ, SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGTRAP, SIGSYS,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
struct sigaction g_previous[NSIG];
volatile sig_atomic_t g_caught[NSIG] = {};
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

// Only async-signal-safe calls from here on down to the re-raise.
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
    // Whatever was there before decides what the signal does.
    if (signal > 0 && signal < NSIG && g_caught[signal]) {
        sigaction(signal, &g_previous[signal], nullptr);
        g_caught[signal] = 0;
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

namespace {

// Catches signal unless it is ignored, or (onlyDefault) has any handling
// of its own.
void Catch(int signal, bool onlyDefault) {
    if (signal <= 0 || signal >= NSIG || g_caught[signal]) return;
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0) return;
    bool ignored = !(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN;
    bool ownHandling = (previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_DFL;
    // A signal the process was told to ignore stays ignored.
    if (ignored || (onlyDefault && ownHandling)) return;
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    g_previous[signal] = previous;
    if (sigaction(signal, &action, nullptr) == 0) g_caught[signal] = 1;
}

}  // namespace

void CatchEndingSignals() {
    for (int signal : AlwaysCaught) Catch(signal, false);
    for (int signal : CaughtIfDefault) Catch(signal, true);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) Catch(signal, true);
}

void ReleaseEndingSignals() {
    for (int signal = 1; signal < NSIG; ++signal)
        if (g_caught[signal]) {
            sigaction(signal, &g_previous[signal], nullptr);
            g_caught[signal] = 0;
        }
}

void IgnoreBrokenPipes() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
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

}  // namespace frontends::terminal
