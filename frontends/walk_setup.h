// What pillars does with walks and sums beside showing the program: the
// walk of --play FILE [--rate N] read (and said to be one of another level
// when it is), the file of --record FILE (which names the level walked) and
// that of PILLARS_SUMS=FILE opened, before anything runs.
#pragma once

#include "frontends/pillars_options.h"
#include "walks/session.h"
#include "walks/walk_file.h"

namespace frontends {

// Sets walk up as the command line and the environment ask, in the level
// here: 0, or the exit code when it cannot be, as said on standard error (1
// for a walk file of --record that is there already without --force, 2 when
// a walk cannot be read or a file cannot be made).
int SetUpWalk(const CommandLine& line, walks::WalkSession& walk, const walks::WalkLevel& here);

}  // namespace frontends
