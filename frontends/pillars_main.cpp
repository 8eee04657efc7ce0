// pillars: the walk-through in a window on the desktop; in the terminal where
// there is no display; without a screen at all where there is neither.
//
// It runs in the current directory, which holds texlib3.raw and 3.pal, and
// ends with the program's exit code.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/program.h"
#include "frontends/sdl_window.h"
#include "frontends/terminal.h"
#include "platform/host.h"

namespace {

// With no screen to show it on, the program runs as on a PC without a VESA
// BIOS: it finds no graphics mode and ends with exit code 1.
class NoScreenHost : public pc::Host {
public:
    pc::KeyPress WaitKey(const pc::Screen&) override { return pc::EscapeKey; }
};

int RunWithoutScreen() {
    std::fputs(
        "pillars: no display and no terminal to show the walk-through in; run it on a desktop, in a terminal, "
        "or use pillars-snap\n",
        stderr);
    NoScreenHost host;
    pc::AdapterConfig noVbe;
    noVbe.vbeVersion = 0;
    return pc::RunPc(host, noVbe, &StartProgram);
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

}  // namespace

int main() {
    Screen screen = ChooseScreen();
    try {
        switch (screen) {
            case Screen::Window: {
                int code = frontend::RunInWindow();
                SDL_Quit();
                return code;
            }
            case Screen::Terminal:
                return frontend::RunInTerminal();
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
