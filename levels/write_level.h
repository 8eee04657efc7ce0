// Writing a level in the file format that ReadLevel reads back.
#pragma once

#include <string>
#include <string_view>

#include "levels/level.h"

namespace levels {

// "wall X1 Y1 X2 Y2 USTART UEND TEXTURE"
std::string WallLine(const Wall& wall);
// "start X Y HEADING", X and Y as Decimal writes them.
std::string StartLine(float x, float y, std::int32_t heading);
// The shortest decimal (no exponent) that reads back as v exactly; "-0"
// for a negative zero.
std::string Decimal(float v);

// The whole file: the version line, the comment lines of note (each line of
// it after a "# "), the start if the level has one, then every wall; each
// line ends in a line feed.
std::string WriteLevel(const Level& level, std::string_view note = {});

}  // namespace levels
