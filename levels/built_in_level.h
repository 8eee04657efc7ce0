// The built-in level as a level: the walls BuildLevel makes, and the start
// the program gives the camera, so that a level file can hold it.
#pragma once

#include <string>

#include "levels/level.h"

namespace levels {

// The 100 walls of the built-in level, as BuildLevel builds them, and its
// start (0, 0), heading 0. The program's own tables are left as they were.
Level BuiltInLevel();

// BuiltInLevel as a level file, each ring of walls under a comment: walking
// it draws the frames the built-in level draws.
std::string BuiltInLevelText();

}  // namespace levels
