#include "app/camera.h"

#include <cmath>

i32 CameraAngle;
float CameraX, CameraY;

void MoveCamera(u8 forward) {
    float dx, dy;
    if (CameraAngle >= 0 && CameraAngle < 2048 && CameraAngle != 512 && CameraAngle != 1024 &&
        CameraAngle != 1536) {
        // Double precision rounds to the same single-precision steps here.
        double phi = 2 * PiDouble * CameraAngle / 2048;
        dx = static_cast<float>(WalkStep * std::sin(phi));
        dy = static_cast<float>(WalkStep * std::cos(phi));
    } else {
        // At these three quarter turns the component that should be 0 is a
        // tiny residue whose size and sign depend on the precision.
        long double phi = 2 * Pi * CameraAngle / 2048;
        dx = static_cast<float>(WalkStep * std::sin(phi));
        dy = static_cast<float>(WalkStep * std::cos(phi));
    }
    if (forward == 0) {
        dx = -dx;
        dy = -dy;
    }
    // A sum of two floats, rounded once to single precision.
    CameraX = CameraX + dx;
    CameraY = CameraY + dy;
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
