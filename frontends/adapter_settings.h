// The virtual display adapter of pillars-snap --adapter: the settings that
// make the stand-in PC's adapter behave as other hardware would.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/host.h"

namespace frontends {

// Parses comma-separated adapter settings: vbe=none|1.2|2.0|3.0, gran=N,
// lfb=no, refuse=dosmem|window|modeset. On a bad one returns nothing and
// says why in error.
std::optional<pc::AdapterConfig> ParseAdapter(std::string_view text, std::string& error);

}  // namespace frontends
