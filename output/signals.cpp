// Cleaning up on SIGINT, SIGTERM and SIGHUP.
//
// What is staged is listed in a fixed table that the handler walks: it
// removes the files, then the folders, and ends the program with the same
// signal. The table is changed only with those signals blocked. Where the
// program has handlers of its own, those stay, and what a signal leaves
// behind is removed by the next run (CleanStale).
#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstring>

#include "output/internal.h"
#include "output/signals.h"

namespace output::internal {

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int MaxEntries = 64;

struct Entry {
    bool used = false, folder = false;
    char path[PATH_MAX] = {};
};
Entry g_entries[MaxEntries];
int g_used = 0;
bool g_installed[3] = {};
struct sigaction g_previous[3];

void OnSignal(int signal) {
    for (int pass = 0; pass < 2; ++pass)
        for (Entry& e : g_entries)
            if (e.used && e.folder == (pass == 1)) {
                if (e.folder) rmdir(e.path);
                else unlink(e.path);
            }
    struct sigaction def {};
    def.sa_handler = SIG_DFL;
    sigemptyset(&def.sa_mask);
    sigaction(signal, &def, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
}

// How deep the thread's SignalsHeld are, and the mask the outermost puts
// back.
thread_local int t_held = 0;
thread_local sigset_t t_old;

}  // namespace

SignalsHeld::SignalsHeld() {
    if (t_held++ > 0) return;
    sigset_t set;
    sigemptyset(&set);
    for (int s : Signals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &t_old);
}

SignalsHeld::~SignalsHeld() {
    if (--t_held == 0) pthread_sigmask(SIG_SETMASK, &t_old, nullptr);
}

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
        if (g_used++ == 0) {
            for (int s = 0; s < 3; ++s) {
                struct sigaction current;
                g_installed[s] = false;
                if (sigaction(Signals[s], nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                    (current.sa_flags & SA_SIGINFO))
                    continue;
                struct sigaction ours {};
                ours.sa_handler = OnSignal;
                sigemptyset(&ours.sa_mask);
                for (int other : Signals) sigaddset(&ours.sa_mask, other);
                g_installed[s] = sigaction(Signals[s], &ours, &g_previous[s]) == 0;
            }
        }
        return i;
    }
    return -1;
}

void Unregister(int& index) {
    if (index < 0) return;
    SignalsHeld held;
    g_entries[index].used = false;
    index = -1;
    if (--g_used == 0)
        for (int s = 0; s < 3; ++s)
            if (g_installed[s]) {
                sigaction(Signals[s], &g_previous[s], nullptr);
                g_installed[s] = false;
            }
}

}  // namespace output::internal

namespace output {

void IgnoreFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace output
