// pillars: the walk-through in a window on the desktop; in the terminal where
// there is no display; without a screen at all where there is neither.
//
// It runs in the folder that holds texlib3.raw and 3.pal: --data DIR, the
// current one, or an installed pair's; and ends with the program's exit
// code, after a line in plain English on any data file that ended it. The
// program itself reads no arguments; the front end takes --help and
// --version, plays and records walks (--play FILE [--rate N], --record
// FILE) and takes --data DIR.
#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/program.h"
#include "cmdline/options.h"
#include "datafiles/data_files.h"
#include "diagnosis/data_files.h"
#include "frontends/settings.h"
#include "frontends/window/host.h"
#include "frontends/terminal/host.h"
#include "output/output.h"
#include "walks/walk_file.h"
#include "frontends/keyboard_host.h"
#include "walks/session.h"
#include "pillars_version.h"
#include "platform/host.h"

// Where the install rules put the data files: the folder itself, and the
// same folder relative to the one that holds the executable.
#ifndef PILLARS_DATA_DIR
#define PILLARS_DATA_DIR "/usr/local/share/pillars"
#endif
// The desktop entry's id: the window's class, which its StartupWMClass names.
#ifndef PILLARS_APP_ID
#define PILLARS_APP_ID "org.example.pillars"
#endif
#ifndef PILLARS_DATA_DIR_FROM_BIN
#define PILLARS_DATA_DIR_FROM_BIN "../share/pillars"
#endif

namespace {

// With no screen to show it on, the program runs as on a PC without a VESA
// BIOS: it finds no graphics mode and ends with exit code 1.
class NoScreenHost : public pc::Host {
public:
    pc::KeyPress WaitKey(const pc::Screen&) override { return pc::EscapeKey; }
};

int RunKeepingOutput(pc::Host& host, const pc::AdapterConfig& config);

int RunWithoutScreen() {
    std::fputs(
        "pillars: no display and no terminal to show the walk-through in; run it on a desktop, in a terminal, "
        "or use pillars-snap\n",
        stderr);
    NoScreenHost host;
    pc::AdapterConfig noVbe;
    noVbe.vbeVersion = 0;
    return RunKeepingOutput(host, noVbe);
}

enum class Screen { Window, Terminal, None };

// What SDL's video drivers say on standard error while they look for a
// display (libwayland complains when it finds none) is kept aside, and
// passed on only if a display is found.
class StderrAside {
public:
    StderrAside() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ ? dup(STDERR_FILENO) : -1;
        if (saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrAside() { Restore(false); }
    void Restore(bool passOn) {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
            if (passOn) {
                std::rewind(file_);
                char buffer[4096];
                std::size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) std::fwrite(buffer, 1, n, stderr);
                std::fflush(stderr);
            }
        }
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

// SDL falls back to drivers that show nothing when no display is reachable;
// a driver the user asked for by name is taken as it is.
Screen ChooseScreen() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool chosen = asked && *asked;
    StderrAside aside;
    // The window's class (X11) and app id (Wayland) are the desktop
    // entry's, so the desktop finds its name and icon; the environment's
    // SDL_VIDEO_X11_WMCLASS or SDL_VIDEO_WAYLAND_WMCLASS wins (SDL reads
    // them from the environment).
    setenv("SDL_VIDEO_X11_WMCLASS", PILLARS_APP_ID, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", PILLARS_APP_ID, 0);
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        bool invisible = !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
        if (chosen || !invisible) {
            aside.Restore(true);
            return Screen::Window;
        }
        SDL_Quit();
    } else if (chosen) {
        aside.Restore(true);
        std::fprintf(stderr, "pillars: cannot use the video driver \"%s\": %s\n", asked, SDL_GetError());
        std::exit(1);
    }
    aside.Restore(false);
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return Screen::Terminal;
    return Screen::None;
}

// ---- The command line ----------------------------------------------------

struct CommandLine {
    bool help = false;
    bool version = false;
    std::optional<std::string> play, record, rate;
    std::optional<std::string> data;
    std::optional<frontends::window::PictureScale> scale;
    std::optional<frontends::window::Size> window;
    bool fullScreen = false;
};

// The options, in the order --help lists them.
constexpr cmdline::Option Options[] = {
    {.name = "--help", .help = "show this text and exit", .alias = "-h"},
    {.name = "--version", .help = "show the version and exit"},
    {.name = "--record", .value = "FILE", .help = "write the walk's keys to FILE as they are pressed"},
    {.name = "--play", .value = "FILE", .help = "play the walk in FILE, then the keyboard takes over"},
    {.name = "--rate", .value = "N", .help = "play N keys a second (0.1 to 1000; default 15)"},
    {.name = "--data", .value = "DIR", .help = "run in DIR, the folder that holds texlib3.raw and 3.pal"},
    {.name = "--fullscreen", .help = "start the window full screen"},
    {.name = "--window", .value = "WxH", .help = "start the window WIDTH x HEIGHT (without the map)"},
    {.name = "--scale", .value = "N", .help = "scale the picture by whole numbers only, at most N times\n"
                                               "(1 to 16, or whole: any; smooth: to any size, the default)"},
};

constexpr std::size_t HelpColumn = 18;

std::string UsageLine() { return "Usage: pillars" + cmdline::Synopsis(Options) + "\n"; }

std::string HelpText() {
    std::string text = UsageLine();
    text +=
        "\n"
        "A first-person walk-through of an elliptical room with four round pillars,\n"
        "in a window on the desktop, or in the terminal where there is no display.\n"
        "It reads texlib3.raw and 3.pal from the current folder (--data DIR: from\n"
        "DIR). Where neither is there, it runs in the first folder that holds both\n"
        "of $XDG_DATA_HOME/pillars, pillars in each $XDG_DATA_DIRS folder, and\n"
        PILLARS_DATA_DIR ".\n"
        "\n"
        "Keys: the arrows (or W A S D, or the keypad) walk and turn, Shift runs,\n"
        "Escape leaves, F12 saves the screen as pillars-NNNN.png in the pictures\n"
        "folder, F11 starts and stops a clip of what is shown (pillars-NNNN.gif\n"
        "beside them), F2 shows the overhead map beside the picture in the window and\n"
        "hides it, Alt+Enter switches the window to full screen and back. A click\n"
        "on the picture turns with the mouse until Escape; a game controller's\n"
        "d-pad and left stick walk and turn, Back leaves.\n"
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
            "2 for a bad command line, a bad walk file, or a walk or sums file that\n"
            "cannot be written.\n";
    return text;
}

// A bad command line: the reason, then the usage line.
int RefuseCommandLine(const std::string& reason) {
    std::fputs(cmdline::ErrorLines("pillars", reason, UsageLine()).c_str(), stderr);
    return cmdline::UsageExitCode;
}

// The command line, or nothing with the reason in error. The whole line is
// read before --help or --version is looked at: a bad argument anywhere is
// refused.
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
    if (line.rate && !line.play) {
        error = "--rate is the speed of --play";
        return std::nullopt;
    }
    line.fullScreen = given->Has("--fullscreen");
    if (std::optional<std::string> scale = given->Value("--scale")) {
        line.scale = frontends::ParseScale(*scale);
        if (!line.scale) {
            error = "--scale takes a number from 1 to 16, whole or smooth, not \"" + *scale + "\"";
            return std::nullopt;
        }
    }
    if (std::optional<std::string> window = given->Value("--window")) {
        line.window = frontends::window::ParseWindowSize(*window);
        if (!line.window) {
            error = "--window takes WIDTHxHEIGHT, from 160x120 to 16384x16384, not \"" + *window + "\"";
            return std::nullopt;
        }
    }
    return line;
}

// ---- The data files ----------------------------------------------------------

constexpr const char* DataFiles[] = {datafiles::LibraryName, datafiles::PaletteName};

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool HoldsDataFiles(const std::string& folder) {
    for (const char* name : DataFiles)
        if (!Exists(folder + "/" + name)) return false;
    return true;
}

bool HoldsEitherDataFile(const std::string& folder) {
    for (const char* name : DataFiles)
        if (Exists(folder + "/" + name)) return true;
    return false;
}

std::string ExecutablePath() {
    std::vector<char> path(4096);
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return {};
    return std::string(path.data(), static_cast<std::size_t>(n));
}

std::string ShellQuoted(const std::string& text) {
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-") ==
                             std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Where installed data files are looked for, in this order: the user's own
// ($XDG_DATA_HOME, else ~/.local/share), each of $XDG_DATA_DIRS (else
// /usr/local/share and /usr/share), each with "pillars" added; then the
// prefix's share/pillars, beside an installation that was moved and where
// this build installs it. Relative entries are ignored (a relative
// XDG_DATA_HOME as if it were not set), as the base directory rules ask.
std::vector<std::string> InstalledPlaces() {
    std::vector<std::string> places;
    auto add = [&](const std::string& base) {
        if (base.empty() || base[0] != '/') return;
        std::string place = base;
        while (place.size() > 1 && place.back() == '/') place.pop_back();
        place += place == "/" ? "pillars" : "/pillars";
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    };
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') add(dataHome);
    else if (home && *home) add(std::string(home) + "/.local/share");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share/:/usr/share/";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        add(dirs.substr(at, end - at));
        at = end + 1;
    }
    const std::string exe = ExecutablePath();
    std::vector<std::string> prefix;
    if (!exe.empty()) {
        std::string from = exe.substr(0, exe.rfind('/')) + "/" PILLARS_DATA_DIR_FROM_BIN;
        if (char* real = realpath(from.c_str(), nullptr)) {
            prefix.push_back(real);
            std::free(real);
        }
    }
    prefix.push_back(PILLARS_DATA_DIR);
    for (const std::string& place : prefix)
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    return places;
}

// The folder the program runs in: DIR of --data DIR; the current one where
// it holds either data file; else the first installed place that holds
// both, said on standard error; else the current one, where the program
// finds no data file and says so. False when --data's folder cannot be
// entered, as said.
bool GoToDataFolder(const CommandLine& line) {
    std::string folder;
    if (line.data) {
        folder = *line.data;
    } else if (!HoldsEitherDataFile(".")) {
        for (const std::string& place : InstalledPlaces())
            if (HoldsDataFiles(place)) {
                folder = place;
                break;
            }
        if (folder.empty()) return true;
        std::fprintf(stderr, "pillars: texlib3.raw and 3.pal are not in this folder: running in %s\n",
                     folder.c_str());
    } else {
        return true;
    }
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "pillars: %s%s: %s\n", line.data ? "--data " : "", folder.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// What to do about a missing data file: run where a pair is, if one is
// anywhere it looks.
std::string WhereThePairIs() {
    const std::string exe = ExecutablePath();
    std::vector<std::string> places = InstalledPlaces();
    // A build folder holds its own pair beside the executable.
    if (!exe.empty()) places.push_back(exe.substr(0, exe.rfind('/')));
    char* here = realpath(".", nullptr);
    const std::string current = here ? here : "";
    std::free(here);
    for (const std::string& place : places) {
        if (!HoldsDataFiles(place)) continue;
        char* real = realpath(place.c_str(), nullptr);
        bool same = real && current == real;
        std::free(real);
        if (same) continue;
        return "the data files are in " + place + ": start it there with \"" +
               ShellQuoted(exe.empty() ? "pillars" : exe) + " --data " + ShellQuoted(place) + "\"";
    }
    return "no folder pillars looks in holds them: start it with --data DIR for a folder that holds "
           "texlib3.raw and 3.pal (pillars-make-assets DIR makes a pair)";
}

// After the run: what a data file did to it, in plain English, on standard
// error, after the program's own lines.
void ExplainDataFiles(int code, const std::string& output) {
    diagnosis::RunExplanation explanation = diagnosis::ExplainRun(code, output, ".");
    std::string advice = explanation.missing
                             ? WhereThePairIs()
                             : "\"pillars-textures unpack\" shows what the files hold, and --data DIR starts "
                               "pillars on another pair";
    std::fputs(diagnosis::ExplanationLines(explanation, "pillars: ", advice).c_str(), stderr);
}

// The host the program runs on, with a copy of what it writes on the
// console, for the explanation after the run.
class OutputKept : public pc::Host {
public:
    explicit OutputKept(pc::Host& host) : host_(host) {}
    void ScreenModeChanged(const pc::Screen& screen) override { host_.ScreenModeChanged(screen); }
    void FramePresented(const pc::Screen& screen) override { host_.FramePresented(screen); }
    pc::KeyPress WaitKey(const pc::Screen& screen) override { return host_.WaitKey(screen); }
    void Output(std::string_view bytes) override {
        kept_.append(bytes);
        host_.Output(bytes);
    }
    const std::string& Kept() const { return kept_; }

private:
    pc::Host& host_;
    std::string kept_;
};

// Everything the program wrote on the console in this run.
std::string ProgramOutput;

int RunKeepingOutput(pc::Host& host, const pc::AdapterConfig& config) {
    OutputKept kept(host);
    int code = pc::RunPc(kept, config, &StartProgram);
    ProgramOutput = kept.Kept();
    return code;
}

// Runs the program on the front end's host, through the walk's.
int RunWalk(frontends::KeyboardHost& host, walks::WalkSession& walk) {
    frontends::WalkHost walkHost(host, walk);
    return RunKeepingOutput(walkHost, pc::AdapterConfig{});
}

// The settings file, with the command line's window options over it.
frontends::Settings WindowSettings(const CommandLine& line) {
    frontends::Settings settings = frontends::LoadSettings(frontends::SettingsPath());
    if (line.scale) settings.scale = *line.scale;
    if (line.window) settings.window = line.window;
    if (line.fullScreen) settings.fullScreen = true;
    return settings;
}

int RunInWindow(walks::WalkSession& walk, const frontends::Settings& settings) {
    frontends::window::WindowHost host(settings);
    int code = RunWalk(host, walk);
    host.CloseWindow();
    return code;
}

int RunInTerminal(walks::WalkSession& walk, const frontends::Settings& settings) {
    frontends::terminal::TerminalHost host(frontends::terminal::TerminalOptionsFromEnvironment());
    host.SetKeys(settings.keys);
    int code = RunWalk(host, walk);
    host.Finish();
    return code;
}

int RunOnScreen(walks::WalkSession& walk, const frontends::Settings& settings) {
    Screen screen = ChooseScreen();
    try {
        switch (screen) {
            case Screen::Window: {
                int code = RunInWindow(walk, settings);
                SDL_Quit();
                return code;
            }
            case Screen::Terminal:
                return RunInTerminal(walk, settings);
            case Screen::None:
                return RunWithoutScreen();
        }
    } catch (const std::exception& e) {
        if (screen == Screen::Window) SDL_Quit();
        std::fprintf(stderr, "pillars: %s\n", e.what());
        return 1;
    }
    return 1;
}

// --play FILE [--rate N]: false when the walk cannot be played, as said.
bool PlayAsked(const CommandLine& line, walks::WalkSession& walk) {
    if (!line.play) return true;
    std::string error;
    double rate = walks::DefaultPlayRate;
    if (line.rate) {
        std::optional<double> asked = walks::ParseRate(*line.rate, error);
        if (!asked) {
            std::fprintf(stderr, "pillars: --rate: %s\n%s", error.c_str(), UsageLine().c_str());
            return false;
        }
        rate = *asked;
    }
    auto keys = walks::ReadWalkFile(*line.play, error);
    if (!keys) {
        std::fprintf(stderr, "pillars: %s\n", error.c_str());
        return false;
    }
    walk.Play(std::move(*keys), rate, *line.play);
    return true;
}

// PILLARS_SUMS=FILE: false when the file cannot be made, as said. It is
// written aside until the program runs (see WalkSession).
bool SumsAsked(walks::WalkSession& walk) {
    const char* sums = std::getenv("PILLARS_SUMS");
    if (!sums || !*sums) return true;
    auto file = std::make_unique<output::StreamFile>();
    std::string error;
    if (!file->Open(sums, error)) {
        std::fprintf(stderr, "pillars: PILLARS_SUMS: %s\n", error.c_str());
        return false;
    }
    walk.WriteSums(std::move(file), output::Shown(sums));
    return true;
}

// --record FILE: false when the file cannot be made, as said.
bool RecordingAsked(const CommandLine& line, walks::WalkSession& walk) {
    if (!line.record) return true;
    std::string error;
    auto file = walks::WalkFile::Create(*line.record, error);
    if (!file) {
        std::fprintf(stderr, "pillars: %s\n", error.c_str());
        return false;
    }
    walk.Record(std::move(file));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<CommandLine> line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!line) return RefuseCommandLine(error);
    if (line->help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (line->version) {
        std::puts("pillars " PILLARS_VERSION);
        return 0;
    }

    // Walks and sums: every file is read or opened before anything starts;
    // the outputs replace the files at their names only once the program
    // runs.
    walks::WalkSession walk;
    if (!PlayAsked(*line, walk) || !SumsAsked(walk) || !RecordingAsked(*line, walk)) return 2;
    if (!GoToDataFolder(*line)) return 2;

    // Past the limit on file sizes (ulimit -f) a write fails with EFBIG, and
    // a FIFO's reader that stops gives EPIPE, instead of the signals that
    // would end the program: each output then says so, and removes what it
    // had written aside.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    int code = RunOnScreen(walk, WindowSettings(*line));
    // The program's own report of the missing file is on standard output.
    std::fflush(stdout);
    bool written = walk.Finish();
    std::string notes = walk.TakeNotes();
    std::fputs(notes.c_str(), stderr);
    ExplainDataFiles(code, ProgramOutput);
    return written ? code : 2;
}
