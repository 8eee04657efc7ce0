// What pillars does with walks and sums beside showing the program: the
// walk of --play FILE [--rate N] read, the file of --record FILE and that of
// PILLARS_SUMS=FILE opened, before anything runs.
#pragma once

#include "frontends/pillars_options.h"
#include "walks/session.h"

namespace frontends {

// Sets walk up as the command line and the environment ask: 0, or the exit
// code when it cannot be, as said on standard error (1 for a walk file of
// --record that is there already without --force, 2 when a walk cannot be
// read or a file cannot be made).
int SetUpWalk(const CommandLine& line, walks::WalkSession& walk);

}  // namespace frontends
