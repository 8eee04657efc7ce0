// Handing a level to the program: it replaces the built-in level's walls
// and start when the program starts (PlaceGivenLevel, after BuildLevel).
#pragma once

#include <string>

#include "levels/level.h"

namespace levels {

// The next run of the program walks level (1 to MaxWalls walls, as
// ReadLevel gives them), which the map calls name.
void GiveToProgram(const Level& level, std::string name = {});
// The program, while it runs, walks level from now on: its walls take the
// place of the walls it has (its next frame shows them), the camera stays
// where it stands, and the map calls it name. Between two frames only.
void ChangeWalls(const Level& level, std::string name = {});
// The next run walks the built-in level.
void GiveNoLevel();
// The name of the level given, empty when none is (or it has none).
const std::string& GivenLevelName();

}  // namespace levels
