// The process's signals that the programs set once, at their start.
#pragma once

namespace output {

// From now on, for the rest of the process, a write past the limit on file
// sizes (ulimit -f) fails with EFBIG, "File too large", rather than ending
// the program by SIGXFSZ: the writer says so, and what it wrote aside goes.
// Windows has no such signal: nothing to do there.
void IgnoreFileSizeLimit();

// From now on, for the rest of the process, a write to a pipe or FIFO whose
// reader has gone fails with EPIPE rather than ending the program by
// SIGPIPE (on Windows such a write fails as it is).
void IgnoreBrokenPipes();

}  // namespace output
