// Handing a level to the program: it replaces the built-in level's walls
// and start when the program starts (PlaceGivenLevel, after BuildLevel).
#pragma once

#include "levels/level.h"

namespace levels {

// The next run of the program walks level (1 to MaxWalls walls, as
// ReadLevel gives them).
void GiveToProgram(const Level& level);
// The next run walks the built-in level.
void GiveNoLevel();

}  // namespace levels
