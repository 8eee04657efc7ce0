// The camera: heading and position, and what the arrow keys do to them.
#pragma once

#include "platform/arith.h"

inline constexpr float WalkStep = 20;  // world units per walking key
inline constexpr i32 TurnStep = 10;    // angle units per turning key

extern i32 CameraAngle;  // 0 to 2047; 0 faces world +y, larger turns right
extern float CameraX, CameraY;

// Steps the camera WalkStep units along its heading; forward when Forward is
// non-zero, backward otherwise.
void MoveCamera(u8 forward);

// Acts on the second code of an extended key: 72 walks forward, 80 back,
// 75 turns left, 77 turns right; any other code does nothing.
void ApplyExtendedKey(u8 scanCode);
