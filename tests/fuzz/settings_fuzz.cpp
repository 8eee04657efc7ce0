// Fuzzes the settings file: the input is a pillars.conf, parsed, then
// loaded from a file as the program loads it.
//
// Checks: each bad line is named by its number, within the file, once at
// most and in order, and what a message shows of it is one printable line;
// every value taken is within its range (a scale of smooth, whole or 1 to
// 16, a window from 160x120 to 16384x16384, a mouse step of 1 to 1000, a
// dead zone of 0 to 90, keys that are letters, digits or kp0 to kp9);
// loading the file gives the same settings, and a file over the size limit
// gives the defaults.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/settings.h"
#include "fuzz_support.h"
#include "output/output.h"

namespace {

bool Printable(const std::string& line) {
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7f) return false;
    return line.find("\xc2\x80") == std::string::npos && line.find("\xc2\x9b") == std::string::npos;
}

void CheckKeys(const frontends::KeyBindings& keys) {
    for (const auto& arrow : keys.keys)
        for (const std::string& key : arrow) {
            const bool letterOrDigit = key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])) &&
                                       !std::isupper(static_cast<unsigned char>(key[0]));
            const bool keypad = key.size() == 3 && key.compare(0, 2, "kp") == 0 &&
                                std::isdigit(static_cast<unsigned char>(key[2]));
            fuzzing::Check(letterOrDigit || keypad, "a key is a letter, a digit or kp0 to kp9");
        }
}

void CheckValues(const frontends::Settings& s) {
    const int scale = s.scale.whole;
    fuzzing::Check(scale == 0 || scale == INT_MAX || (scale >= 1 && scale <= frontends::MaxWholeScale),
                   "the scale is smooth, whole or 1 to 16");
    if (s.window)
        fuzzing::Check(s.window->w >= 160 && s.window->h >= 120 && s.window->w <= 16384 && s.window->h <= 16384,
                       "the window's size is within its range");
    fuzzing::Check(s.mouseStep >= 1 && s.mouseStep <= 1000, "the mouse step is 1 to 1000");
    fuzzing::Check(s.deadZone >= 0 && s.deadZone <= 90, "the dead zone is 0 to 90");
    CheckKeys(s.keys);
}

// The same settings; a level is made a path from the file's folder on
// loading, so only whether there is one counts.
bool Same(const frontends::Settings& a, const frontends::Settings& b) {
    return a.scale == b.scale && a.fullScreen == b.fullScreen && a.mapShown == b.mapShown &&
           a.terminal == b.terminal && a.keyHint == b.keyHint && a.window == b.window && a.mouseStep == b.mouseStep &&
           a.deadZone == b.deadZone && a.keys.keys == b.keys.keys && a.level.has_value() == b.level.has_value();
}

void CheckErrors(std::string_view text, const std::vector<std::string>& errors) {
    std::size_t lines = 1, previous = 0;
    for (char c : text) lines += c == '\n';
    for (const std::string& error : errors) {
        char* end = nullptr;
        const unsigned long line = std::strtoul(error.c_str(), &end, 10);
        fuzzing::Check(end != error.c_str() && std::string_view(end).substr(0, 2) == ": ", "a bad line is named");
        fuzzing::Check(line >= 1 && line <= lines, "the line named is in the file");
        fuzzing::Check(line > previous, "each bad line once, in order");
        previous = line;
        fuzzing::Check(Printable(output::PrintableName(error)), "a bad line is told on one printable line");
    }
}

}  // namespace

// Standard error, and where a load's lines go instead (they would bury the
// fuzzer's own).
int g_stderr = -1, g_nowhere = -1;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::EnterPrivateFolder();
    g_stderr = dup(STDERR_FILENO);
    g_nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (g_stderr < 0 || g_nowhere < 0) fuzzing::Fail("cannot put standard error aside");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    const frontends::Settings settings = frontends::ParseSettings(text, errors);
    CheckErrors(text, errors);
    CheckValues(settings);

    fuzzing::WriteBytes("pillars.conf", data, size);
    std::fflush(stderr);
    dup2(g_nowhere, STDERR_FILENO);
    const frontends::Settings loaded = frontends::LoadSettings("pillars.conf");
    dup2(g_stderr, STDERR_FILENO);
    if (size <= frontends::MaxSettingsFileSize) fuzzing::Check(Same(loaded, settings), "the file gives the same settings");
    else fuzzing::Check(Same(loaded, frontends::Settings{}), "a file over the limit gives the defaults");
    return 0;
}
