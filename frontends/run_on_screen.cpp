#include "frontends/run_on_screen.h"

#include <SDL.h>

#include <cstdio>
#include <exception>

#include "app/program.h"
#include "frontends/keyboard_host.h"
#include "frontends/map_font.h"
#include "frontends/screen_choice.h"
#include "frontends/terminal_choice.h"
#include "frontends/window/host.h"
#include "platform/host.h"

namespace frontends {

namespace {

// With no screen to show it on, the program runs as on a PC without a VESA
// BIOS: it finds no graphics mode and ends with exit code 1.
class NoScreenHost : public pc::Host {
public:
    pc::KeyPress WaitKey(const pc::Screen&) override { return pc::EscapeKey; }
};

// The host the program runs on, with a copy of what it writes on the
// console since it last started.
class OutputCopy : public pc::Host {
public:
    explicit OutputCopy(pc::Host& host) : host_(host) {}
    void ScreenModeChanged(const pc::Screen& screen) override { host_.ScreenModeChanged(screen); }
    void FramePresented(const pc::Screen& screen) override { host_.FramePresented(screen); }
    pc::KeyPress WaitKey(const pc::Screen& screen) override { return host_.WaitKey(screen); }
    void Output(std::string_view bytes) override {
        copy_.append(bytes);
        host_.Output(bytes);
    }
    // The lines that follow the run are about its last start only.
    void PcReset() override {
        copy_.clear();
        host_.PcReset();
    }
    std::string Take() { return std::move(copy_); }

private:
    pc::Host& host_;
    std::string copy_;
};

RunResult RunCopyingOutput(pc::Host& host, const pc::AdapterConfig& config) {
    OutputCopy copy(host);
    RunResult run;
    run.code = pc::RunPc(copy, config, &StartProgram);
    run.output = copy.Take();
    return run;
}

RunResult RunInWindow(walks::WalkSession& walk, const Settings& settings, const DataSearch& search) {
    std::fputs(LoadMapFont(search).c_str(), stderr);
    window::WindowHost host(settings);
    if (settings.keyHint) host.ShowKeyHintAtStart();
    RunResult run = RunWalkOn(host, walk);
    host.CloseWindow();
    return run;
}

RunResult RunWithoutScreen() {
    std::fputs(NoScreenLine(), stderr);
    NoScreenHost host;
    pc::AdapterConfig noVbe;
    noVbe.vbeVersion = 0;
    return RunCopyingOutput(host, noVbe);
}

}  // namespace

RunResult RunWalkOn(KeyboardHost& host, walks::WalkSession& walk) {
    WalkHost walkHost(host, walk);
    return RunCopyingOutput(walkHost, pc::AdapterConfig{});
}

RunResult RunOnScreen(walks::WalkSession& walk, const Settings& settings, const DataSearch& search) {
    const ScreenChoice screen = ChooseScreen(settings.terminal);
    try {
        switch (screen) {
            case ScreenChoice::Window: {
                RunResult run = RunInWindow(walk, settings, search);
                SDL_Quit();
                return run;
            }
            case ScreenChoice::Terminal:
                return RunInTerminal(walk, settings);
            case ScreenChoice::None:
                return RunWithoutScreen();
            case ScreenChoice::DriverFailed:
                return RunResult{};
        }
    } catch (const std::exception& e) {
        if (screen == ScreenChoice::Window) SDL_Quit();
        std::fprintf(stderr, "pillars: %s\n", e.what());
    }
    return RunResult{};
}

}  // namespace frontends
