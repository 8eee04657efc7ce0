// pillars's command line: its options, --help's text, the usage line that
// follows a refusal, and the settings file with the options over it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frontends/settings.h"
#include "frontends/window/layout.h"

namespace frontends {

struct CommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::string> play, record, rate;
    bool force = false;  // --record replaces a file that is there
    std::optional<std::string> data;
    std::optional<std::string> level;  // --level FILE|NAME
    std::optional<window::PictureScale> scale;
    std::optional<window::Size> window;
    bool fullScreen = false;
    bool terminal = false;  // the terminal view, also on a desktop
};

// "Usage: pillars [--help] ...", a line.
std::string UsageLine();

std::string HelpText();

// The command line, or nothing with the reason in error. The whole line is
// read before --help or --version is looked at: a bad argument anywhere is
// refused.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error);

// A bad command line: says the reason, then the usage line, on standard
// error, and gives the exit code.
int RefuseCommandLine(const std::string& reason);

// The settings file, with the command line's window options over it.
Settings WindowSettings(const CommandLine& line);

}  // namespace frontends
