#include "app/camera.h"

#include <cmath>

i32 CameraAngle;
float CameraX, CameraY;

void MoveCamera(u8 forward) {
    long double phi = 2 * Pi * CameraAngle / 2048;
    float dx = static_cast<float>(WalkStep * std::sin(phi));
    float dy = static_cast<float>(WalkStep * std::cos(phi));
    if (forward == 0) {
        dx = -dx;
        dy = -dy;
    }
    CameraX = static_cast<float>(static_cast<long double>(CameraX) + dx);
    CameraY = static_cast<float>(static_cast<long double>(CameraY) + dy);
}

void ApplyExtendedKey(u8 scanCode) {
    switch (scanCode) {
        case 72: MoveCamera(1); break;
        case 75: CameraAngle = Sub32(CameraAngle, TurnStep) & 2047; break;
        case 77: CameraAngle = Add32(CameraAngle, TurnStep) & 2047; break;
        case 80: MoveCamera(0); break;
        default: break;
    }
}
