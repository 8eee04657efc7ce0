// pillars's run of the program: on the screen ChooseScreen finds (a window,
// the terminal, or none), through the walk's host, with a copy of what the
// program writes on the console for the lines that follow it.
#pragma once

#include <string>

#include "frontends/data_folder.h"
#include "frontends/settings.h"
#include "walks/session.h"

namespace frontends {

struct RunResult {
    int code = 1;        // the program's exit code, or 1 where it could not be shown
    std::string output;  // everything the program wrote on the console
};

// Runs the program on the screen there is, playing, recording and summing
// walk. Without a screen the program runs as on a PC without a VESA BIOS
// (it finds no graphics mode and ends with exit code 1), after a line that
// says so; a window or terminal that fails is said on standard error and
// gives exit code 1. The window finds the font of its notes and map pane
// where search looks (the terminal view draws no text of its own).
RunResult RunOnScreen(walks::WalkSession& walk, const Settings& settings, const DataSearch& search);

class KeyboardHost;

// Runs the program on a front end's host, through the walk's.
RunResult RunWalkOn(KeyboardHost& host, walks::WalkSession& walk);

}  // namespace frontends
