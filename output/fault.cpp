// The hook by which the tests stop a run at a chosen step.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/internal.h"

namespace output::internal {

// PILLARS_OUTPUT_FAULT=STEP[:SIGNAL] makes the module raise SIGNAL (KILL,
// the default, TERM, INT or HUP) when it reaches STEP, for the tests that
// check what a kill at each step leaves on disk.
void Step(const char* step) {
    const char* fault = std::getenv("PILLARS_OUTPUT_FAULT");
    if (!fault) return;
    const char* colon = std::strchr(fault, ':');
    std::size_t length = colon ? static_cast<std::size_t>(colon - fault) : std::strlen(fault);
    if (length != std::strlen(step) || std::strncmp(fault, step, length) != 0) return;
    int signal = SIGKILL;
    if (colon) {
        std::string name = colon + 1;
        signal = name == "TERM" ? SIGTERM : name == "INT" ? SIGINT : name == "HUP" ? SIGHUP : SIGKILL;
    }
    raise(signal);
}

}  // namespace output::internal
