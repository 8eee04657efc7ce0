/*
 * Answers for the terminal view in a build that has none: it is reported as unavailable, running
 * it returns a default result without touching the walk, and the lines name the alternatives.
 */
#include "frontends/terminal_choice.h"

namespace frontends {

bool TerminalAvailable() { return false; }

RunResult RunInTerminal(walks::WalkSession&, const Settings&) { return RunResult{}; }

const char* TerminalRefusedLine() {
    return "pillars: the terminal view is asked for, and this build has none: it shows the walk-through in a "
           "window\n";
}

const char* NoScreenLine() {
    return "pillars: no desktop to show the walk-through on: this build shows it in a window and has no terminal "
           "view; use pillars-snap to draw it without one\n";
}

}  // namespace frontends
