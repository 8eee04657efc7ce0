// The wall record and the fixed level: an elliptical room with four pillars.
#pragma once

#include "platform/arith.h"

struct Wall {
    i32 X1, Y1, X2, Y2;  // endpoints
    u8 UStart;           // texture column value at the first endpoint
    u8 UEnd;             // texture column value at the second endpoint
    u8 Texture;          // texture number in the library, 0 to 4
};

inline constexpr i16 WallCount = 100;

// Walls are numbered 1 to WallCount; entry 0 is not used.
extern Wall WorldWalls[WallCount + 1];  // world coordinates, built once
extern Wall ViewWalls[WallCount + 1];   // view coordinates, rewritten each frame

void BuildLevel();
