// What is staged, removed when a signal ends the program (SIGINT, SIGTERM,
// SIGHUP), on a POSIX system.
//
// The files and folders are listed in a fixed table that the ending action
// walks: it removes the files, then the folders, and the signal then ends
// the program as it would have (output/signals.h). The table is changed
// only with the signals held off. What a signal the action is not for
// leaves behind is removed by the next run (CleanStale).
#include <unistd.h>

#include <climits>
#include <cstring>

#include "output/internal.h"
#include "output/signals.h"

namespace output::internal {

namespace {

constexpr int MaxEntries = 64;

struct Entry {
    bool used = false, folder = false;
    char path[PATH_MAX] = {};
};
Entry g_entries[MaxEntries];
int g_used = 0;
int g_action = -1;

// Only async-signal-safe calls.
void RemoveStaged(int) {
    for (int pass = 0; pass < 2; ++pass)
        for (Entry& e : g_entries)
            if (e.used && e.folder == (pass == 1)) {
                if (e.folder) rmdir(e.path);
                else unlink(e.path);
            }
}

}  // namespace

// A folder held open is removed as it is: hold is not needed here.
int Register(const std::string& path, bool folder, std::intptr_t) {
    if (path.size() >= PATH_MAX) return -1;
    SignalsHeld held;
    for (int i = 0; i < MaxEntries; ++i) {
        Entry& e = g_entries[i];
        if (e.used) continue;
        std::memcpy(e.path, path.c_str(), path.size() + 1);
        e.folder = folder;
        e.used = true;
        if (g_used++ == 0) g_action = AddEndingAction(RemoveStaged, Endings::Asked);
        return i;
    }
    return -1;
}

void Unregister(int& index) {
    if (index < 0) return;
    SignalsHeld held;
    g_entries[index].used = false;
    index = -1;
    if (--g_used == 0) RemoveEndingAction(g_action);
}

}  // namespace output::internal
