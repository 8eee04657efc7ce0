// The viewing constants: the eye's place behind the projection plane and the
// direction of each screen column's ray.
#pragma once

#include "platform/arith.h"

inline constexpr i16 ScreenWidth = 640;
inline constexpr i16 ScreenHeight = 480;

struct RayEntry {
    i32 RaySin;  // x of the ray direction, scaled by 32768
    i32 RayCos;  // y of the ray direction, scaled by 32768
};

extern i32 EyeOffset;                   // view-space y of the eye: -554
extern RayEntry RayTable[ScreenWidth];  // one ray per screen column

void BuildRayTable();
