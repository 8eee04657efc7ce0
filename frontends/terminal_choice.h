// The terminal view as pillars chooses it, where the build has one
// (PILLARS_TERMINAL: terminal_choice.cpp) and where it has none, as on
// Windows, whose front end is the window (no_terminal_choice.cpp).
#pragma once

#include "frontends/run_on_screen.h"
#include "frontends/settings.h"
#include "walks/session.h"

namespace frontends {

// Whether pillars may show the walk-through in the terminal: the build has
// the terminal view and standard input and output are a terminal.
bool TerminalAvailable();

// Runs the program in the terminal view (only where TerminalAvailable).
RunResult RunInTerminal(walks::WalkSession& walk, const Settings& settings);

// The line on standard error for a run with nothing to show the
// walk-through on.
const char* NoScreenLine();

// The line on standard error when the terminal view is asked for and
// TerminalAvailable is false.
const char* TerminalRefusedLine();

}  // namespace frontends
