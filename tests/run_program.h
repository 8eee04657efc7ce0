// Runs one of the project's executables as a user would from a shell, for
// the tests that check what it prints and the exit code it gives.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_run {

struct ProgramRun {
    int code = -1;  // the exit code; -1 when it did not exit by itself
    std::string out, err;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs program with args in folder cwd (the current one when empty),
// standard input /dev/null, its output collected through files in a
// temporary folder of its own, so the folder it runs in holds only what the
// program writes there. prepare, when given, runs in the child just before
// the program starts (to set its environment, say).
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd = {}, void (*prepare)() = nullptr) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "pillars-run-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return ProgramRun{-1, "", "no temporary folder"};
    const fs::path outputs = pattern;
    const std::string outPath = (outputs / "out").string(), errPath = (outputs / "err").string();
    std::vector<std::string> words = args;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0)) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (prepare) prepare();
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) status = -1;
    ProgramRun run{status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(outPath),
                   ReadFile(errPath)};
    std::error_code ec;
    fs::remove_all(outputs, ec);
    return run;
}

}  // namespace testing_run
