#include "frontends/screen_choice.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontends/terminal_choice.h"
#include "native/environment.h"
#include "output/output.h"

// The desktop entry's id: the window's class, which its StartupWMClass names.
#ifndef PILLARS_APP_ID
#define PILLARS_APP_ID "org.example.pillars"
#endif

namespace frontends {

namespace {

// Standard error goes to a file of its own while it lives; Restore puts it
// back, passing on what was written meanwhile or dropping it.
class StderrAside {
public:
    StderrAside() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ ? dup(STDERR_FILENO) : -1;
        if (saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
    }
    ~StderrAside() { Restore(false); }
    StderrAside(const StderrAside&) = delete;
    StderrAside& operator=(const StderrAside&) = delete;

    void Restore(bool passOn) {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
            if (passOn) PassOn();
        }
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

private:
    void PassOn() {
        std::rewind(file_);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) std::fwrite(buffer, 1, n, stderr);
        std::fflush(stderr);
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

}  // namespace

ScreenChoice ChooseScreen(bool terminalAsked) {
    const bool terminal = TerminalAvailable();
    if (terminalAsked) {
        if (terminal) return ScreenChoice::Terminal;
        std::fputs(TerminalRefusedLine(), stderr);
    }
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    bool chosen = asked && *asked;
    StderrAside aside;
    // The window's class (X11) and app id (Wayland) are the desktop
    // entry's, so the desktop finds its name and icon; the environment's
    // SDL_VIDEO_X11_WMCLASS or SDL_VIDEO_WAYLAND_WMCLASS wins (SDL reads
    // them from the environment).
    native::SetEnvironmentDefault("SDL_VIDEO_X11_WMCLASS", PILLARS_APP_ID);
    native::SetEnvironmentDefault("SDL_VIDEO_WAYLAND_WMCLASS", PILLARS_APP_ID);
    // On Windows the window takes the program's own icon (its first).
    native::SetEnvironmentDefault("SDL_WINDOWS_INTRESOURCE_ICON", "1");
    native::SetEnvironmentDefault("SDL_WINDOWS_INTRESOURCE_ICON_SMALL", "1");
    if (SDL_Init(SDL_INIT_VIDEO) == 0) {
        const char* driver = SDL_GetCurrentVideoDriver();
        bool invisible = !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
        if (chosen || !invisible) {
            aside.Restore(true);
            return ScreenChoice::Window;
        }
        SDL_Quit();
    } else if (chosen) {
        aside.Restore(true);
        std::fprintf(stderr, "pillars: cannot use the video driver \"%s\": %s\n", output::PrintableName(asked).c_str(),
                     SDL_GetError());
        return ScreenChoice::DriverFailed;
    }
    aside.Restore(false);
    if (terminal) return ScreenChoice::Terminal;
    return ScreenChoice::None;
}

}  // namespace frontends
