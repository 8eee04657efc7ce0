// The one owner of what ends the process, on Windows: the console's
// events (Ctrl+C, Ctrl+Break, the console window closed, the user logging
// off, the system shutting down) through SetConsoleCtrlHandler, as the
// signals that ask a program to end are on POSIX systems.
//
// Windows runs the console's handler on a thread of its own. It takes a
// lock that SignalsHeld holds while the module changes its tables or puts
// files in place, so a Ctrl+C during a commit takes effect once every file
// is in place, or every old one back; then it runs every ending action,
// the newest first, keeps the lock (the program changes nothing more) and
// lets the system end the program as it would have (exit code
// 0xC000013A). Windows' consoles stop no program, and it has no signals
// for a file too large or a broken pipe (those writes fail as they are):
// the rest of output/signals.h has nothing to do here.
#include <csignal>

#include "output/signals.h"
#include "output/windows/handles.h"

namespace output {

namespace {

constexpr int MaxActions = 16;

struct Action {
    EndingAction run = nullptr;  // null: a free slot
    unsigned long order = 0;     // later registrations have larger ones
};
Action g_actions[MaxActions];
unsigned long g_registered = 0;
bool g_installed = false;
SRWLOCK g_lock = SRWLOCK_INIT;

// How deep the thread's SignalsHeld are, and whether the test hook raised
// the ending meanwhile.
thread_local int t_held = 0;
thread_local bool t_pending = false;

// The actions, the newest first, given the POSIX signal the event stands
// for.
void RunActions(int signal) {
    unsigned long below = ~0UL;
    for (;;) {
        const Action* next = nullptr;
        for (const Action& action : g_actions)
            if (action.run && action.order < below && (!next || action.order > next->order)) next = &action;
        if (!next) return;
        below = next->order;
        next->run(signal);
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    int signal = SIGTERM;
    switch (event) {
        case CTRL_C_EVENT: signal = SIGINT; break;
        case CTRL_BREAK_EVENT: signal = SIGBREAK; break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: break;
        default: return FALSE;
    }
    AcquireSRWLockExclusive(&g_lock);
    RunActions(signal);
    // Not handled: the next handler, in the end the system's, ends the
    // program.
    return FALSE;
}

// The ending that the test hook raised, as the system would have it.
void EndNow() {
    OnConsoleEvent(CTRL_C_EVENT);
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// The handler installed exactly while there is an action for it.
void Update() {
    bool wanted = false;
    for (const Action& action : g_actions) wanted = wanted || action.run;
    if (wanted && !g_installed) g_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
    if (!wanted && g_installed) g_installed = SetConsoleCtrlHandler(OnConsoleEvent, FALSE) == 0;
}

}  // namespace

int AddEndingAction(EndingAction action, Endings) {
    if (!action) return -1;
    internal::SignalsHeld held;
    for (int i = 0; i < MaxActions; ++i) {
        if (g_actions[i].run) continue;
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

void SetStopActions(void (*)(), void (*)()) {}

void IgnoreFileSizeLimit() {}

void IgnoreBrokenPipes() {}

namespace internal {

SignalsHeld::SignalsHeld() {
    if (t_held++ == 0) AcquireSRWLockExclusive(&g_lock);
}

SignalsHeld::~SignalsHeld() {
    if (--t_held > 0) return;
    ReleaseSRWLockExclusive(&g_lock);
    if (t_pending) EndNow();
}

void RaiseEnding() {
    if (t_held > 0) t_pending = true;
    else EndNow();
}

}  // namespace internal

}  // namespace output
