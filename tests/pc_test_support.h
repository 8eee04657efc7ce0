// Running the program, or a piece of it, on the stand-in PC inside a test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "native/environment.h"
#include "native/files.h"
#include "native/paths.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace testing_pc {

// Scripted keys in, everything the program shows or prints recorded.
class RecordingHost : public pc::Host {
public:
    std::vector<pc::KeyPress> keys;  // then Escape for ever
    std::string output;
    std::vector<std::vector<std::uint8_t>> frames;  // every presented frame
    std::vector<bool> modeChanges;                 // true: into graphics
    int keyWaits = 0;
    // The BIOS calls made before each output, to see what came first.
    std::vector<std::size_t> biosCallsAtOutput;

    void ScreenModeChanged(const pc::Screen& screen) override { modeChanges.push_back(screen.graphics); }
    void FramePresented(const pc::Screen& screen) override {
        frames.emplace_back(screen.pixels, screen.pixels + pc::ScreenWidth * pc::ScreenHeight);
    }
    pc::KeyPress WaitKey(const pc::Screen&) override {
        std::size_t i = static_cast<std::size_t>(keyWaits++);
        return i < keys.size() ? keys[i] : pc::EscapeKey;
    }
    void Output(std::string_view bytes) override {
        output += bytes;
        biosCallsAtOutput.push_back(pc::CurrentMachine().biosCalls.size());
    }
};

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A texture library whose texels differ by texture, row and column.
inline std::string PatternTextures(std::size_t size = 81920) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t t = i / 16384, r = (i / 128) % 128, u = i % 128;
        bytes[i] = static_cast<char>((t * 37 + r * 3 + u * 5) % 256);
    }
    return bytes;
}

// A palette whose entry i is (i, 255 - i, i * 2 mod 256), in CR LF lines.
inline std::string PatternPalette() {
    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    for (int i = 0; i < 256; ++i)
        text += std::to_string(i) + " " + std::to_string(255 - i) + " " + std::to_string(i * 2 % 256) + "\r\n";
    return text;
}

// A fresh folder that the test works in; the program reads its files from
// the current directory.
class WorkFolder {
public:
    WorkFolder() {
        int error = 0;
        const std::optional<std::string> made = native::MakeTemporaryFolder("pillars-test-", error);
        if (!made) std::abort();
        path_ = native::FsPath(*made);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~WorkFolder() {
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    void WriteDataFiles() {
        WriteFile(path_ / "texlib3.raw", PatternTextures());
        WriteFile(path_ / "3.pal", PatternPalette());
    }

private:
    std::filesystem::path path_, previous_;
};

// Sets an environment variable for as long as it lives, then puts back what
// was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name), old_(native::Environment(name)) {
        native::SetEnvironment(name, value);
    }
    ~ScopedEnv() { native::SetEnvironment(name_, old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// pillars and pillars-snap look for installed data files only where these
// say, all inside the current folder (a test's): nothing installed on this
// machine is found.
class NoInstalledData {
public:
    NoInstalledData()
        : home_("HOME", (std::filesystem::current_path() / "home").string()), dataHome_("XDG_DATA_HOME", ""),
          dataDirs_("XDG_DATA_DIRS", (std::filesystem::current_path() / "share").string()) {}

private:
    ScopedEnv home_, dataHome_, dataDirs_;
};

}  // namespace testing_pc
