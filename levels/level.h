// Levels of the user's own: the walls and the start that a level file gives
// the program in place of the built-in level. What a level holds, and the
// limits of the file format (docs/levels.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/level.h"

namespace levels {

// The format's version, the first statement of every level file:
// "pillars-level 1".
inline constexpr int FormatVersion = 1;

// The largest coordinate a level may use, in either direction, for its
// walls and its start. Within the box |x|, |y| <= CoordinateBound, with the
// camera anywhere in it, no step of the view transform, the projection, the
// depths and the texture column leaves the range it is meant to stay in:
// the view depth of every endpoint keeps to 16 bits, which binds first (an
// endpoint at the far corner behind an eye 554 units south of the camera at
// the other corner: sqrt((2B)^2 + (2B + 554)^2) + 554 <= 32768). At 11251
// that depth wraps at some headings. docs/levels.md works it out.
inline constexpr std::int32_t CoordinateBound = 11250;

// A level has 1 to MaxWalls walls; a level file is at most MaxFileSize bytes.
inline constexpr int MaxWalls = MaxWallCount;
inline constexpr std::size_t MaxFileSize = std::size_t{1} << 20;

struct Level {
    std::vector<Wall> walls;  // wall 1 first, in file order
    // The camera's start, as the program holds it, and its heading (0 to
    // 2047); without a start statement, as in the built-in level.
    bool hasStart = false;
    float startX = 0, startY = 0;
    std::int32_t startHeading = 0;
};

}  // namespace levels
