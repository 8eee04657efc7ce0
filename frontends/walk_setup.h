// What pillars does with walks and sums beside showing the program: the
// walk of --play FILE [--rate N] read, the file of --record FILE and that of
// PILLARS_SUMS=FILE opened, before anything runs.
#pragma once

#include "frontends/pillars_options.h"
#include "walks/session.h"

namespace frontends {

// Sets walk up as the command line and the environment ask. False when a
// walk cannot be read or a file cannot be made, as said on standard error.
bool SetUpWalk(const CommandLine& line, walks::WalkSession& walk);

}  // namespace frontends
