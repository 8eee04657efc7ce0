#include "frontends/pillars_options.h"

#include <cstdio>

#include "cmdline/options.h"
#include "frontends/data_folder.h"
#include "output/output.h"

namespace frontends {

namespace {

// The options, in the order --help lists them.
constexpr cmdline::Option Options[] = {
    {.name = "--help", .help = "show this text and exit", .alias = "-h"},
    {.name = "--version", .help = "show the version and exit"},
    {.name = "--record", .value = "FILE", .help = "write the walk's keys to FILE as they are pressed"},
    {.name = "--play", .value = "FILE", .help = "play the walk in FILE, then the keyboard takes over"},
    {.name = "--rate", .value = "N", .help = "play N keys a second (0.1 to 1000; default 15)"},
    {.name = "--data", .value = "DIR", .help = "run in DIR, the folder that holds texlib3.raw and 3.pal"},
    {.name = "--level", .value = "FILE|NAME", .help = "walk the level in FILE, or the installed level NAME,\n"
                                                       "instead of the built-in room (pillars-level list names them)"},
    {.name = "--fullscreen", .help = "start the window full screen"},
    {.name = "--window", .value = "WxH", .help = "start the window WIDTH x HEIGHT (without the map)"},
    {.name = "--scale", .value = "N", .help = "scale the picture by whole numbers only, at most N times\n"
                                               "(1 to 16, or whole: any; smooth: to any size, the default)"},
};

constexpr std::size_t HelpColumn = 18;

}  // namespace

std::string UsageLine() { return "Usage: pillars" + cmdline::Synopsis(Options) + "\n"; }

std::string HelpText() {
    std::string text = UsageLine();
    text +=
        "\n"
        "A first-person walk-through of an elliptical room with four round pillars,\n"
        "in a window on the desktop, or in the terminal where there is no display.\n"
        "It reads texlib3.raw and 3.pal from the current folder (--data DIR: from\n"
        "DIR). Where neither is there, it runs in the first folder that holds both\n"
        "of $XDG_DATA_HOME/pillars, pillars in each $XDG_DATA_DIRS folder, and\n" +
        InstalledDataFolder() + ".\n";
    text +=
        "\n"
        "Keys: the arrows (or W A S D, or the keypad) walk and turn, Shift runs,\n"
        "Escape leaves, F12 saves the screen as pillars-NNNN.png in the pictures\n"
        "folder, F11 starts and stops a clip of what is shown (pillars-NNNN.gif\n"
        "beside them), F2 shows the overhead map beside the picture in the window and\n"
        "hides it, Alt+Enter switches the window to full screen and back. A click\n"
        "on the picture turns with the mouse until Escape; a game controller's\n"
        "d-pad and left stick walk and turn, Back leaves.\n"
        "\n"
        "A level file (--level, or \"level =\" in the settings) gives the walls instead\n"
        "of the built-in room; a NAME is NAME.level in the levels folder of each place\n"
        "the data files are looked for. pillars-level writes, checks and lists them.\n"
        "\n"
        "A walk played with --play stops where a key is pressed, which then goes to\n"
        "the program (Escape ends it), and before a last Escape, so that the\n"
        "keyboard takes over. pillars-snap --keys-file FILE replays a recorded walk\n"
        "frame for frame.\n"
        "\n";
    text += cmdline::Listing(Options, HelpColumn);
    text += "\nPILLARS_SUMS=FILE writes one line for every frame shown, as pillars-snap --sums\n"
            "does; PILLARS_TERMINAL chooses the terminal's mode (sixel, kitty, iterm,\n"
            "symbols, halfblocks).\n"
            "\nSettings: $XDG_CONFIG_HOME/pillars/pillars.conf (else\n"
            "~/.config/pillars/pillars.conf); the options above win over it.\n"
            "\nExit code: the program's own (0 after Escape; 2 when a data file is missing);\n"
            "1 for a level that cannot be read (said as FILE:LINE: what is wrong; nothing\n"
            "runs); 2 for a bad command line, a bad walk file, or a walk or sums file that\n"
            "cannot be written.\n";
    return text;
}

int RefuseCommandLine(const std::string& reason) {
    std::fputs(cmdline::ErrorLines("pillars", reason, UsageLine()).c_str(), stderr);
    return cmdline::UsageExitCode;
}

std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    std::optional<cmdline::Arguments> given = cmdline::Parse({Options}, args, error);
    if (!given) return std::nullopt;
    CommandLine line;
    line.help = given->Has("--help");
    line.version = given->Has("--version");
    line.record = given->Value("--record");
    line.play = given->Value("--play");
    line.rate = given->Value("--rate");
    line.data = given->Value("--data");
    line.level = given->Value("--level");
    if (line.rate && !line.play) {
        error = "--rate is the speed of --play";
        return std::nullopt;
    }
    line.fullScreen = given->Has("--fullscreen");
    if (std::optional<std::string> scale = given->Value("--scale")) {
        line.scale = ParseScale(*scale);
        if (!line.scale) {
            error = "--scale takes a number from 1 to 16, whole or smooth, not \"" + output::PrintableName(*scale) + "\"";
            return std::nullopt;
        }
    }
    if (std::optional<std::string> window = given->Value("--window")) {
        line.window = window::ParseWindowSize(*window);
        if (!line.window) {
            error = "--window takes WIDTHxHEIGHT, from 160x120 to 16384x16384, not \"" + output::PrintableName(*window) +
                    "\"";
            return std::nullopt;
        }
    }
    return line;
}

Settings WindowSettings(const CommandLine& line) {
    Settings settings = LoadSettings(SettingsPath());
    if (line.scale) settings.scale = *line.scale;
    if (line.window) settings.window = line.window;
    if (line.fullScreen) settings.fullScreen = true;
    return settings;
}

}  // namespace frontends
