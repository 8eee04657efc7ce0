// The half-block view: each cell shows two of the picture's pixels, one
// above the other, in 24-bit colours (frontends/terminal/placement.h,
// FitTerminal). It needs nothing of the terminal but those colours.
#pragma once

#include <string>

#include "platform/host.h"

namespace frontends::terminal {

// The bytes that draw the screen in half blocks over the whole terminal:
// every cell written once, row by row, the letterbox in palette colour 0,
// each colour sent only when it differs from the cell before.
std::string DrawTerminalFrame(const pc::Screen& screen, int cols, int rows);

}  // namespace frontends::terminal
