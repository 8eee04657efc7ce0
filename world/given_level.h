// A level given to the program from outside (a level file read by a front
// end): its walls and its start replace the built-in level's, once
// BuildLevel has built that, only when one is given.
#pragma once

#include "platform/arith.h"
#include "world/level.h"

// Walls 1 to GivenWallCount; 0 when no level is given.
extern i16 GivenWallCount;
extern Wall GivenWalls[MaxWallCount + 1];
// Where the camera starts in the given level, and its heading (0 to 2047).
extern float GivenStartX, GivenStartY;
extern i32 GivenStartAngle;

// With a level given: its walls into WorldWalls, WallCount set to their
// number, and the camera to its start. Without one: nothing.
void PlaceGivenLevel();
// With a level given: its walls into WorldWalls and WallCount set to their
// number, the camera left where it stands (a level changed while it is
// walked). Without one: nothing.
void PlaceGivenWalls();
