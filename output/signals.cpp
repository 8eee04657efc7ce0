// The one owner of the process's signal handlers (POSIX): the ending
// actions, the pair for stopping and continuing, and the signals ignored so
// that a write fails instead.
//
// For each signal it catches it keeps what the signal had before, which
// decides what the signal does once the actions have run. Its tables are
// changed only with every signal it handles held off, and its handlers run
// with them held off too, so that no action is cut short by another.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "output/internal.h"
#include "output/signals.h"

namespace output {

namespace {

// How a signal that ends the process is caught: those that ask for the end
// for any action, the rest for the actions of Endings::Every; the crashes
// unless ignored, the less common kinds only where nothing else has them.
enum class Kind { None, Asked, Always, IfDefault };

Kind KindOf(int signal) {
    switch (signal) {
        case SIGINT: case SIGTERM: case SIGHUP:
            return Kind::Asked;
        case SIGQUIT: case SIGABRT: case SIGSEGV: case SIGBUS: case SIGFPE: case SIGILL:
            return Kind::Always;
        case SIGXFSZ: case SIGXCPU: case SIGALRM: case SIGVTALRM: case SIGPROF: case SIGUSR1: case SIGUSR2:
        case SIGTRAP: case SIGSYS:
#ifdef SIGIO
        case SIGIO:
#endif
#ifdef SIGPWR
        case SIGPWR:
#endif
#ifdef SIGSTKFLT
        case SIGSTKFLT:
#endif
            return Kind::IfDefault;
        default:
            break;
    }
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) return Kind::IfDefault;
    return Kind::None;
}

constexpr int MaxActions = 16;

struct Action {
    EndingAction run = nullptr;  // null: a free slot
    bool every = false;
    unsigned long order = 0;     // later registrations have larger ones
};

Action g_actions[MaxActions];
unsigned long g_registered = 0;
Kind g_kind[NSIG];
bool g_kindsKnown = false;
volatile sig_atomic_t g_caught[NSIG] = {};
struct sigaction g_before[NSIG];  // what a caught signal had before
void (*volatile g_stopping)() = nullptr;
void (*volatile g_continued)() = nullptr;

void KnowKinds() {
    if (g_kindsKnown) return;
    for (int signal = 1; signal < NSIG; ++signal) g_kind[signal] = KindOf(signal);
    g_kindsKnown = true;
}

// Every signal handled here: the ending ones, SIGTSTP and SIGCONT.
sigset_t HandledSignals() {
    KnowKinds();
    sigset_t set;
    sigemptyset(&set);
    for (int signal = 1; signal < NSIG; ++signal)
        if (g_kind[signal] != Kind::None) sigaddset(&set, signal);
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    return set;
}

bool Covers(const Action& action, int signal) {
    return action.run && (g_kind[signal] == Kind::Asked || action.every);
}

bool Wanted(int signal) {
    for (const Action& action : g_actions)
        if (Covers(action, signal)) return true;
    return false;
}

bool Ignored(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

bool Default(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

void Handle(int signal, void (*handler)(int)) {
    struct sigaction ours {};
    ours.sa_handler = handler;
    ours.sa_mask = HandledSignals();
    if (sigaction(signal, &ours, nullptr) == 0) g_caught[signal] = 1;
}

// Puts back what signal had before.
void Release(int signal) {
    if (!g_caught[signal]) return;
    sigaction(signal, &g_before[signal], nullptr);
    g_caught[signal] = 0;
}

void OnEnding(int signal);
void OnStop(int signal);
void OnContinue(int signal);

// Catches signal with handler unless it is ignored (or, onlyDefault, has
// any handling of its own); async-signal-safe.
void Catch(int signal, void (*handler)(int), bool onlyDefault) {
    if (g_caught[signal]) return;
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) return;
    if (Ignored(current) || (onlyDefault && !Default(current))) return;
    g_before[signal] = current;
    Handle(signal, handler);
}

void CatchEnding(int signal) { Catch(signal, OnEnding, g_kind[signal] == Kind::IfDefault); }

// Each signal caught exactly while something is there for it.
void Update() {
    KnowKinds();
    for (int signal = 1; signal < NSIG; ++signal) {
        if (g_kind[signal] == Kind::None) continue;
        if (Wanted(signal)) CatchEnding(signal);
        else Release(signal);
    }
    if (g_stopping || g_continued) {
        Catch(SIGTSTP, OnStop, false);
        Catch(SIGCONT, OnContinue, false);
    } else {
        Release(SIGTSTP);
        Release(SIGCONT);
    }
}

// The actions for signal, the newest first.
void RunActions(int signal) {
    unsigned long below = ~0UL;
    for (;;) {
        const Action* next = nullptr;
        for (const Action& action : g_actions)
            if (Covers(action, signal) && action.order < below && (!next || action.order > next->order))
                next = &action;
        if (!next) return;
        below = next->order;
        next->run(signal);
    }
}

void Unblock(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Only async-signal-safe calls in the handlers.
void OnEnding(int signal) {
    const int savedErrno = errno;
    if (signal > 0 && signal < NSIG) {
        RunActions(signal);
        // What the signal had before decides what it does now.
        Release(signal);
        Unblock(signal);
        raise(signal);
        // Still here: that was a handler of the program's own, and it
        // returned. The next such signal is caught again.
        if (Wanted(signal)) CatchEnding(signal);
    }
    errno = savedErrno;
}

void OnStop(int) {
    const int savedErrno = errno;
    if (g_stopping) g_stopping();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, nullptr);
    g_caught[SIGTSTP] = 0;
    Unblock(SIGTSTP);
    raise(SIGTSTP);  // the process stops here
    Catch(SIGTSTP, OnStop, false);
    // Going on: SIGCONT, held off in here, brings the continued action
    // next. A stop that was dropped (no shell waits to take the process
    // back: its process group is orphaned) sends none.
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && !sigismember(&pending, SIGCONT) && g_continued) g_continued();
    errno = savedErrno;
}

void OnContinue(int) {
    const int savedErrno = errno;
    if (g_continued) g_continued();
    errno = savedErrno;
}

void Ignore(int signal) {
    internal::SignalsHeld held;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Ignored from now on: what it had before no longer counts.
    g_caught[signal] = 0;
    sigaction(signal, &ignore, nullptr);
}

}  // namespace

int AddEndingAction(EndingAction action, Endings which) {
    if (!action) return -1;
    internal::SignalsHeld held;
    for (int i = 0; i < MaxActions; ++i) {
        if (g_actions[i].run) continue;
        g_actions[i].every = which == Endings::Every;
        g_actions[i].order = ++g_registered;
        g_actions[i].run = action;
        Update();
        return i;
    }
    return -1;
}

void RemoveEndingAction(int& handle) {
    if (handle < 0 || handle >= MaxActions) return;
    internal::SignalsHeld held;
    g_actions[handle].run = nullptr;
    handle = -1;
    Update();
}

void SetStopActions(void (*stopping)(), void (*continued)()) {
    internal::SignalsHeld held;
    g_stopping = stopping;
    g_continued = continued;
    Update();
}

void IgnoreFileSizeLimit() { Ignore(SIGXFSZ); }

void IgnoreBrokenPipes() { Ignore(SIGPIPE); }

namespace internal {

namespace {

// How deep the thread's SignalsHeld are, and the mask the outermost puts
// back.
thread_local int t_held = 0;
thread_local sigset_t t_old;

}  // namespace

SignalsHeld::SignalsHeld() {
    if (t_held++ > 0) return;
    sigset_t set = HandledSignals();
    pthread_sigmask(SIG_BLOCK, &set, &t_old);
}

SignalsHeld::~SignalsHeld() {
    if (--t_held == 0) pthread_sigmask(SIG_SETMASK, &t_old, nullptr);
}

}  // namespace internal

}  // namespace output
