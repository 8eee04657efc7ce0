// Fixed-point rotation of integer points about a settable centre. The matrix
// is held scaled by 32768, so each point costs four integer products.
#pragma once

#include "platform/arith.h"

extern i16 AngleCount;  // angle units per full turn
extern i32 RotationCenterX, RotationCenterY;
extern i32 M11, M12, M21, M22;

// The module's own start-up step.
void InitRotationModule();

void SetRotationCenter(i16 x, i16 y);
void SetRotationAngle(i16 angle);
void RotatePoint(i32 x, i32 y, i32& outX, i32& outY);
