// Times a command from its start to its end, several runs, and reports the
// largest resident set any run reached.
//
//   pillars-startup-bench RUNS COMMAND [ARGUMENTS...]
//
// Prints one line: "runs N min_ms M median_ms M mean_ms M max_rss_kb K".
// Exits 1 if any run fails or cannot be started.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: pillars-startup-bench RUNS COMMAND [ARGUMENTS...]\n");
        return 2;
    }
    int runs = std::atoi(argv[1]);
    if (runs < 1) {
        std::fprintf(stderr, "pillars-startup-bench: RUNS must be at least 1\n");
        return 2;
    }
    std::vector<double> ms;
    long maxRss = 0;
    // The output goes nowhere: a terminal would be timed along with it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 01 /* O_WRONLY */, 0);
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid;
        if (posix_spawnp(&pid, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
            std::perror(argv[2]);
            return 1;
        }
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) != pid) {
            std::perror("wait4");
            return 1;
        }
        std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "pillars-startup-bench: run %d failed (status %d)\n", i + 1, status);
            return 1;
        }
        ms.push_back(d.count());
        maxRss = std::max(maxRss, usage.ru_maxrss);
    }
    posix_spawn_file_actions_destroy(&actions);
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                      : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    std::printf("runs %d min_ms %.3f median_ms %.3f mean_ms %.3f max_rss_kb %ld\n", runs, sorted.front(), median,
                mean, maxRss);
    return 0;
}
