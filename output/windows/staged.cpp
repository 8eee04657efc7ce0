// What is staged, removed when the console asks the program to end
// (Windows): the files, then the folders, each folder's own handle let go
// first (it is held open, output/windows/disk.cpp, and Windows removes no
// folder held so). The table is changed only with the console's handler
// held off (output/windows/signals.cpp).
#include <string>

#include "output/signals.h"
#include "output/windows/handles.h"

namespace output::internal {

namespace {

constexpr int MaxEntries = 64;

struct Entry {
    bool used = false, folder = false;
    std::wstring path;
    HANDLE hold = INVALID_HANDLE_VALUE;
};
Entry g_entries[MaxEntries];
int g_used = 0;
int g_action = -1;

void RemoveStaged(int) {
    for (int pass = 0; pass < 2; ++pass)
        for (Entry& e : g_entries)
            if (e.used && e.folder == (pass == 1)) {
                if (!e.folder) {
                    DeleteFileW(e.path.c_str());
                    continue;
                }
                if (e.hold != INVALID_HANDLE_VALUE) CloseHandle(e.hold);
                RemoveDirectoryW(e.path.c_str());
            }
}

}  // namespace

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
