// Cleaning up when the console asks the program to end (Windows): Ctrl+C,
// Ctrl+Break, the console window closed, the user logging off, the system
// shutting down.
//
// What is staged is listed in a fixed table; the console's handler, which
// Windows runs on a thread of its own, removes the files, then the folders,
// and lets the system end the program as it would have (exit code
// 0xC000013A). The table is changed, and the files it lists are put in
// place, only with a lock held that the handler takes first: a Ctrl+C
// during a commit takes effect once every file is in place, or every old
// one back. The handler keeps the lock, so that the program changes
// nothing more before it ends.
#include <string>

#include "output/signals.h"
#include "output/windows/handles.h"

namespace output::internal {

namespace {

constexpr int MaxEntries = 64;

struct Entry {
    bool used = false, folder = false;
    std::wstring path;
    HANDLE hold = INVALID_HANDLE_VALUE;  // the folder's, let go before it is removed
};
Entry g_entries[MaxEntries];
int g_used = 0;
bool g_installed = false;
SRWLOCK g_lock = SRWLOCK_INIT;

// How deep the thread's SignalsHeld are, and whether the test hook raised
// the ending meanwhile.
thread_local int t_held = 0;
thread_local bool t_pending = false;

void RemoveStaged() {
    for (int pass = 0; pass < 2; ++pass)
        for (Entry& e : g_entries)
            if (e.used && e.folder == (pass == 1)) {
                if (e.folder) {
                    if (e.hold != INVALID_HANDLE_VALUE) CloseHandle(e.hold);
                    RemoveDirectoryW(e.path.c_str());
                } else {
                    DeleteFileW(e.path.c_str());
                }
            }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    AcquireSRWLockExclusive(&g_lock);
    RemoveStaged();
    // Not handled: the next handler, in the end the system's, ends the
    // program.
    return FALSE;
}

// The ending that the test hook raised, as the system would have it.
void EndNow() {
    OnConsoleEvent(CTRL_C_EVENT);
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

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

int Register(const std::string& path, bool folder, std::intptr_t hold) {
    const std::wstring wide = native::Wide(path);
    SignalsHeld held;
    for (int i = 0; i < MaxEntries; ++i) {
        Entry& e = g_entries[i];
        if (e.used) continue;
        e.path = wide;
        e.folder = folder;
        e.hold = reinterpret_cast<HANDLE>(hold);
        e.used = true;
        if (g_used++ == 0) g_installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
        return i;
    }
    return -1;
}

void Unregister(int& index) {
    if (index < 0) return;
    SignalsHeld held;
    g_entries[index].used = false;
    index = -1;
    if (--g_used == 0 && g_installed) {
        SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
        g_installed = false;
    }
}

}  // namespace output::internal

namespace output {

void IgnoreFileSizeLimit() {}

void IgnoreBrokenPipes() {}

}  // namespace output
