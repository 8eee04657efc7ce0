// The hook by which the tests stop a run at a chosen step (Windows).
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/windows/handles.h"

namespace output::internal {

// PILLARS_OUTPUT_FAULT=STEP[:HOW] stops the program when it reaches STEP,
// for the tests that check what a kill at each step leaves on disk: KILL
// (the default) ends it at once, as TerminateProcess does, with exit code
// 9; INT, TERM or HUP as Ctrl+C does, its staged files removed.
void Step(const char* step) {
    const char* fault = std::getenv("PILLARS_OUTPUT_FAULT");
    if (!fault) return;
    const char* colon = std::strchr(fault, ':');
    std::size_t length = colon ? static_cast<std::size_t>(colon - fault) : std::strlen(fault);
    if (length != std::strlen(step) || std::strncmp(fault, step, length) != 0) return;
    const std::string how = colon ? colon + 1 : "KILL";
    if (how == "TERM" || how == "INT" || how == "HUP") {
        RaiseEnding();
        return;
    }
    TerminateProcess(GetCurrentProcess(), 9);
}

}  // namespace output::internal
