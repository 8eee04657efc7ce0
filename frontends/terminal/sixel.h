// Sixel graphics: the frame as a sixel image, DCS to ST.
#pragma once

#include <string>

#include "frontends/terminal/placement.h"
#include "platform/host.h"

namespace frontends::terminal {

// The frame (its placement's image) as a sixel image, DCS to ST: only the
// colours it uses, each exactly as the DAC holds it, to the percent that
// sixel colours carry; distinct DAC colours stay distinct.
std::string EncodeSixel(const pc::Screen& screen, const PixelPlacement& placement);

}  // namespace frontends::terminal
