// The wall record and the fixed level: an elliptical room with four pillars.
// The wall tables are sized for the largest level a level file may give
// (world/given_level.h); the loops walk the WallCount walls in use.
#pragma once

#include "platform/arith.h"

struct Wall {
    i32 X1, Y1, X2, Y2;  // endpoints
    u8 UStart;           // texture column value at the first endpoint
    u8 UEnd;             // texture column value at the second endpoint
    u8 Texture;          // texture number in the library, 0 to 4
};

// Walls the tables hold at most, and walls in the built-in level.
inline constexpr i16 MaxWallCount = 4096;
inline constexpr i16 BuiltInWallCount = 100;

// Walls in use, numbered 1 to WallCount: BuiltInWallCount once BuildLevel
// has run, a given level's count once PlaceGivenLevel has put it in place.
extern i16 WallCount;

// One ring of walls, the room or a pillar: walls First to Last, with the
// endpoints of wall i at angle indices i and i + 1 of an ellipse. The point
// at index k is (round(Rx*sin(pi*k/D)) + Cx, round(Ry*cos(pi*k/D)) + Cy), so
// 2*D walls go once round it.
struct Ring {
    i16 First, Last;    // wall numbers
    long double D;      // angle divisor: the angle of index k is pi*k/D
    i32 Rx, Ry;         // radii along x and y
    i32 Cx, Cy;         // centre
    bool Outward;       // pillars: endpoints swapped so they face outward
    u8 Texture;
    u8 UStep;           // pillars: UEnd grows by this per wall
    u8 UWidth;          // pillars: UStart = UEnd + this
};

// The level's rings in the order they are built: the room, then pillars 1
// to 4. Pillar 4 goes once round in walls 81 to 99; its last wall, 100,
// lies on wall 81.
inline constexpr i16 RingCount = 5;
extern const Ring LevelRings[RingCount];

// Walls are numbered 1 to WallCount; entry 0 is not used.
extern Wall WorldWalls[MaxWallCount + 1];  // world coordinates, built once
extern Wall ViewWalls[MaxWallCount + 1];   // view coordinates, rewritten each frame

// Fills walls 1 to 100 of WorldWalls and sets WallCount to 100.
void BuildLevel();
