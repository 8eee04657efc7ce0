/*
 * Sets up a terminal host from the environment and settings, runs the walk on it, and words the
 * refusals.
 */
#include "frontends/terminal_choice.h"

#include <unistd.h>

#include "frontends/keyboard_host.h"
#include "frontends/terminal/host.h"

namespace frontends {

// Redirecting either one makes this false, since raw mode needs the first and the picture the
// second.
bool TerminalAvailable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

RunResult RunInTerminal(walks::WalkSession& walk, const Settings& settings) {
    terminal::TerminalHost host(terminal::TerminalOptionsFromEnvironment());
    host.SetKeys(settings.keys);
    if (settings.keyHint) host.ShowKeyHintAtStart();
    RunResult run = RunWalkOn(host, walk);
    // Called before host goes out of scope, with the result already held in run.
    host.Finish();
    return run;
}

const char* TerminalRefusedLine() {
    return "pillars: the terminal view is asked for, and standard input and output are not a terminal\n";
}

// A string literal with its own newline; never to be freed.
const char* NoScreenLine() {
    return "pillars: no display and no terminal to show the walk-through in; run it on a desktop, in a terminal, "
           "or use pillars-snap\n";
}

}  // namespace frontends
