/*
 * Takes the arguments from argv and the executable's path from the /proc/self/exe link.
 */
#include "native/program.h"

#include <unistd.h>

namespace native {

std::vector<std::string> StartProgram(int argc, char** argv) {
    // With an argc of 0, argv + 1 would lie past the range's end.
    return argc > 0 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::string ExecutablePath() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    // readlink writes no ending null, so n sets the length.
    return std::string(path.data(), static_cast<std::size_t>(n));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace native
