// What the fuzz targets share: a private folder to work in, files written
// into it, and a host that records what the program shows and prints.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../pc_test_support.h"
#include "platform/host.h"

namespace fuzzing {

// Stops the run in a way libFuzzer reports, with the input that caused it.
[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

// Makes a fresh folder under the temporary directory and makes it the
// current one: the program reads its files from there.
inline void EnterPrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pillars-fuzz-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()) || chdir(name.data()) != 0) Fail("cannot make the private folder");
}

inline void WriteBytes(const char* name, const void* data, std::size_t size) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot write a data file");
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) Fail("cannot write a data file");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    close(fd);
}

// The tests' pattern data files.
using testing_pc::PatternPalette;
using testing_pc::PatternTextures;

// Escape at every key read; console output kept.
class QuietHost : public pc::Host {
public:
    std::string output;
    pc::KeyPress WaitKey(const pc::Screen&) override { return pc::EscapeKey; }
    void Output(std::string_view bytes) override { output += bytes; }
};

}  // namespace fuzzing
