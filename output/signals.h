// The process's signals, handled in one place.
//
// What has to happen before the program ends by a signal (the terminal
// given back, the files being written aside removed) is an action
// registered here. One handler runs every action that is for the signal,
// the newest first, and then lets the signal do what it would have done
// before the first action came (end the process, or a handler that was
// there before). So every action runs, in whatever order they were
// registered and taken away, and taking one away never undoes another's.
// Stopping (SIGTSTP) and continuing (SIGCONT) have a pair of actions of
// their own, and the signals that a failed write would raise can be
// ignored for the rest of the process.
//
// Every change a program makes to these signals goes through here: one
// made behind this module's back would be undone when its last action
// goes.
#pragma once

namespace output {

// The signals an action is for: those that ask the program to end (SIGINT,
// SIGTERM and SIGHUP: Ctrl-C from elsewhere, a kill, a hang-up), or those
// and every other signal that ends the process and can be caught (SIGQUIT,
// a crash, the limits on CPU time and file sizes, timers, the signals for
// programs to use).
enum class Endings { Asked, Every };

// An action runs inside a signal handler: only async-signal-safe calls (no
// allocation, no locks, no stdio). It is given the signal.
using EndingAction = void (*)(int signal);

// Registers action for the signals of which; returns a handle for
// RemoveEndingAction, -1 when there is no room left. A signal the process
// ignores stays ignored; of the less common ones (in Every but not Asked),
// only those that still have their default action are caught.
int AddEndingAction(EndingAction action, Endings which);
// Takes the action away (the handle becomes -1); a signal no action is for
// any more gets back what it had before.
void RemoveEndingAction(int& handle);

// What to do just before the process stops on SIGTSTP, and once it goes on
// again (SIGCONT, also after a stop by SIGSTOP, or when a stop is dropped
// because no shell waits for the process). Both run inside a signal
// handler, as ending actions do. One pair at a time; two nulls take them
// away.
void SetStopActions(void (*stopping)(), void (*continued)());

// From now on, for the rest of the process, a write past the limit on file
// sizes (ulimit -f) fails with EFBIG, "File too large", rather than ending
// the program by SIGXFSZ: the writer says so, and what it wrote aside goes.
void IgnoreFileSizeLimit();

// From now on, for the rest of the process, a write to a pipe or FIFO whose
// reader has gone fails with EPIPE rather than ending the program by
// SIGPIPE.
void IgnoreBrokenPipes();

}  // namespace output
