// The process's terminal: standard input in raw mode, the alternate screen
// the picture goes on, and both given back as they were, whichever way the
// process ends (an ending action of output/signals.h, which then lets the
// signal end the process), and while it is stopped (SIGTSTP: given back,
// and taken again when it goes on). The state is the process's own, shared
// with the signal handlers: one terminal view at a time.
#pragma once

#include <csignal>
#include <optional>
#include <string_view>

namespace frontends::terminal {

// Alternate screen, cursor hidden, no wrapping at the right edge (so that
// the last cell of a row can be written), and back.
inline constexpr std::string_view EnterSequence = "\x1b[?1049h\x1b[?25l\x1b[?7l";
inline constexpr std::string_view LeaveSequence = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// Standard input is in raw mode. Set only by the calls below.
extern volatile sig_atomic_t g_raw;

// A byte arrives at g_winchPipe[0] whenever the terminal's size changes,
// and when the process goes on after a stop with the terminal taken again,
// once CatchWinch has been called (-1 before).
extern int g_winchPipe[2];

// Standard input in raw mode: bytes as they are typed, no echo, no signals
// from Ctrl-C (it arrives as a byte). Catches the ending signals, and
// stopping and going on.
void EnterRawMode();
void LeaveRawMode();

// From now on an ending signal writes LeaveSequence before the process
// ends, until AlternateScreenDown.
void AlternateScreenUp();
void AlternateScreenDown();
bool IsAlternateScreenUp();

// Ending signals (Ctrl-C from elsewhere, a hang-up, a crash, a limit on
// file sizes or CPU time, and every other signal that ends the process and
// can be caught) give the terminal back, then do what they did before. Those
// the process ignores stay ignored, and those of the less common kinds that
// something else handles are left to it. A stop (SIGTSTP) gives the
// terminal back until the process goes on (SIGCONT); then raw mode and the
// alternate screen are taken again where they were, and TakeRetaken says
// that the picture is to be drawn anew.
void CatchEndingSignals();
void ReleaseEndingSignals();

// Whether the terminal was taken again after a stop since the last call.
bool TakeRetaken();

// From now on, for the rest of the process, a write to a pipe or FIFO whose
// reader has gone is an error (EPIPE) its writer reports, not the end of
// the process with the terminal left as the picture had it.
void IgnoreBrokenPipes();

// Window size changes, through g_winchPipe.
void CatchWinch();
void ReleaseWinch();
void DrainWinch();

// The terminal's size as the kernel has it (0 where it does not know).
struct WindowSize {
    int cols = 0, rows = 0;
    int width = 0, height = 0;  // pixels
};

// The size of the terminal fd is on; nothing when it is none.
std::optional<WindowSize> WindowSizeOf(int fd);

}  // namespace frontends::terminal
