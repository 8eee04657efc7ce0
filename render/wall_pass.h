// The wall rasterizer: projects each wall, walks its screen columns and hands
// them to the column primitive.
#pragma once

#include "platform/arith.h"

void DrawWall(i16 w);
void DrawAllWalls();
