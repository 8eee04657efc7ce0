// What pillars shows the walk-through on: a window where SDL finds a
// display, the terminal where standard input and output are one, else
// nothing at all.
#pragma once

namespace frontends {

enum class ScreenChoice {
    Window,        // SDL's video is started; SDL_Quit when done
    Terminal,
    None,          // no display and no terminal
    DriverFailed,  // the video driver named in SDL_VIDEODRIVER cannot be used, as said
};

// The terminal where the terminal view is asked for (--terminal,
// "terminal = yes") and standard input and output are one; otherwise a
// window where SDL finds a display: SDL falls back to drivers that show
// nothing when no display is reachable, and a driver the user asked for by
// name is taken as it is. What SDL's video drivers say on standard error
// while they look for a display (libwayland complains when it finds none)
// is held aside, and passed on only if a display is found or the driver
// asked for fails. The terminal view asked for where there is no terminal
// is said on standard error.
ScreenChoice ChooseScreen(bool terminalAsked = false);

}  // namespace frontends
