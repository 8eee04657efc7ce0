/*
 * Holds the table of options and what is made from it: the usage line, the --help text and the
 * parsed CommandLine. cmdline's Parse, Synopsis and Listing all read that one table, so a new
 * entry shows up in the usage, the help and the parser together, but it has no effect until
 * ParseCommandLine copies it into CommandLine. A line that fails there leaves its reason in error,
 * in the form RefuseCommandLine prints. For a line that passes, WindowSettings loads the settings
 * file and lays the window options over it.
 */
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
    {.name = "--record", .value = "FILE", .help = "write the walk's keys to FILE as they are pressed\n"
                                                  "(a new file; --force: replace one that is there)"},
    {.name = "--force", .help = "let --record replace its FILE"},
    {.name = "--play", .value = "FILE", .help = "play the walk in FILE, then the keyboard takes over"},
    {.name = "--rate", .value = "N", .help = "play N keys a second (0.1 to 1000; default 15)"},
    {.name = "--data", .value = "DIR", .help = "run in DIR, the folder that holds texlib3.raw and 3.pal"},
    {.name = "--level", .value = "FILE|NAME", .help = "walk the level in FILE, or the installed level NAME,\n"
                                                       "instead of the built-in room (pillars-level list names them)"},
    {.name = "--terminal", .help = "show it in the terminal, also on a desktop"},
    {.name = "--fullscreen", .help = "start the window full screen"},
    {.name = "--window", .value = "WxH", .help = "start the window with the picture WIDTH x HEIGHT\n"
                                               "(the map pane beside it)"},
    {.name = "--scale", .value = "N", .help = "scale the picture by whole numbers only, at most N times\n"
                                               "(1 to 16, or whole: any; smooth: to any size, the default)"},
};

// Handed to cmdline::Listing with the table. The longest option with its value, "--level
// FILE|NAME", takes 17 characters, so look at this number again when a longer one is added.
constexpr std::size_t HelpColumn = 18;

}  // namespace

// No space stands after "pillars" because the synopsis brings its own. The line feed at the end
// matters to HelpText, which appends its first paragraph straight after it.
std::string UsageLine() { return "Usage: pillars" + cmdline::Synopsis(Options) + "\n"; }

// The option list comes from the table, but the paragraphs around it are typed by hand. A change
// to a key, an exit code, an environment variable or a search folder has to be made here as well
// as in the code that does it.
std::string HelpText() {
    std::string text = UsageLine();
    // The folder is asked for at run time, so the text names the one this build uses. The
    // neighbouring literals join into one before the + is applied.
    text +=
        "\n"
        "A first-person walk-through of an elliptical room with four round pillars,\n"
        "in a window on the desktop, or in the terminal where there is no display\n"
        "(--terminal: also on a desktop).\n"
        "It reads texlib3.raw and 3.pal from the current folder (--data DIR: from\n"
        "DIR), their names in any case as on DOS (TEXLIB3.RAW and 3.PAL too).\n"
        "Where neither is there, it runs in the first folder that holds both of\n"
        "$XDG_DATA_HOME/pillars, pillars in each $XDG_DATA_DIRS folder, and\n" +
        InstalledDataFolder() + ".\n";
    text +=
        "\n"
        "Keys: the arrows (or W A S D, or the keypad) walk and turn, Shift runs,\n"
        "Escape leaves, Home starts the walk again from the start, F1 shows the\n"
        "keys, F12 saves the screen as pillars-NNNN.png in the pictures folder, F11\n"
        "starts and stops a clip of what is shown (pillars-NNNN.gif beside them), F2\n"
        "shows the overhead map beside the picture in the window and hides it,\n"
        "Alt+Enter switches the window to full screen and back. A click on the\n"
        "picture turns with the mouse until Escape; a game controller's d-pad and\n"
        "left stick walk and turn, Back leaves.\n"
        "\n"
        "A level file (--level, or \"level =\" in the settings) gives the walls instead\n"
        "of the built-in room; a NAME is NAME.level in the levels folder of each place\n"
        "the data files are looked for. pillars-level writes, checks and lists them.\n"
        "\n"
        "A walk played with --play stops where a key is pressed, which then goes to\n"
        "the program (Escape ends it), and before a last Escape, so that the\n"
        "keyboard takes over. pillars-snap --keys-file FILE replays a recorded walk\n"
        "frame for frame, Home's new starts (the line restart) included.\n"
        "\n";
    text += cmdline::Listing(Options, HelpColumn);
    text += "\nPILLARS_SUMS=FILE writes one line for every frame shown, as pillars-snap --sums\n"
            "does; PILLARS_TERMINAL chooses the terminal view's mode (sixel, kitty,\n"
            "iterm, symbols, halfblocks).\n"
            "\nSettings: $XDG_CONFIG_HOME/pillars/pillars.conf (else\n"
            "~/.config/pillars/pillars.conf); the options above win over it.\n"
            "\nExit code: the program's own (0 after Escape; 2 when a data file is missing);\n"
            "1 for a level that cannot be read (said as FILE:LINE: what is wrong; nothing\n"
            "runs), or when the file of --record is there already (without --force); 2\n"
            "for a bad command line, a bad walk file, or a walk or sums file that cannot\n"
            "be written.\n";
    return text;
}

// The reason comes without the program's name, which is passed on its own. Nothing exits here: the
// caller has to return the code.
int RefuseCommandLine(const std::string& reason) {
    std::fputs(cmdline::ErrorLines("pillars", reason, UsageLine()).c_str(), stderr);
    return cmdline::UsageExitCode;
}

// Works in two stages: cmdline::Parse checks the words against the table, then the checks below
// look at how options depend on each other and at the values of --scale and --window. The first
// check that fails gives the message, so "--rate 5 --scale 99" is refused for its --rate. The
// half-filled line is dropped on a refusal.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
    std::optional<cmdline::Arguments> given = cmdline::Parse({Options}, args, error);
    if (!given) return std::nullopt;
    CommandLine line;
    line.help = given->Has("--help");
    line.version = given->Has("--version");
    // These five stay text as typed. The limits of --rate and the form of --level are not looked
    // at in this function, so whoever uses them has to read them.
    line.record = given->Value("--record");
    line.play = given->Value("--play");
    line.rate = given->Value("--rate");
    line.data = given->Value("--data");
    line.level = given->Value("--level");
    // A rate with nothing to play is refused, not ignored: "--rate 30" alone fails, "--play FILE
    // --rate 30" passes. It needs line.play and line.rate filled in first.
    if (line.rate && !line.play) {
        error = "--rate is the speed of --play";
        return std::nullopt;
    }
    line.force = given->Has("--force");
    if (line.force && !line.record) {
        error = "--force lets --record replace its file";
        return std::nullopt;
    }
    line.fullScreen = given->Has("--fullscreen");
    line.terminal = given->Has("--terminal");
    // An option that is not given leaves line.scale empty, which WindowSettings takes as "keep
    // what the settings file says". The range is decided by ParseScale but also spelled out in
    // this message and in the table's help, so a new range means changing all three.
    if (std::optional<std::string> scale = given->Value("--scale")) {
        line.scale = ParseScale(*scale);
        if (!line.scale) {
            error = "--scale takes a number from 1 to 16, whole or smooth, not \"" + output::PrintableName(*scale) + "\"";
            return std::nullopt;
        }
    }
    // Handled like --scale: empty when not given, refused when it does not parse. The typed text
    // goes through PrintableName since it ends up on the user's terminal.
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

// The file is loaded first and the options are written over it, so the command line wins: with a
// scale of 2 in the file, --scale 4 gives 4, and no --scale leaves 2.
Settings WindowSettings(const CommandLine& line) {
    Settings settings = LoadSettings(SettingsPath());
    if (line.scale) settings.scale = *line.scale;
    if (line.window) settings.window = line.window;
    // The two flags can switch a setting on but not off. Assigning line.fullScreen directly would
    // let a missing --fullscreen undo a yes from the file.
    if (line.fullScreen) settings.fullScreen = true;
    if (line.terminal) settings.terminal = true;
    return settings;
}

}  // namespace frontends
