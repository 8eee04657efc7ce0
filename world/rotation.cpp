#include "world/rotation.h"

#include <cmath>

i16 AngleCount;
i32 RotationCenterX, RotationCenterY;
i32 M11, M12, M21, M22;

void InitRotationModule() { AngleCount = 2048; }

void SetRotationCenter(i16 x, i16 y) {
    RotationCenterX = x;
    RotationCenterY = y;
}

void SetRotationAngle(i16 angle) {
    i32 c, s;
    if (AngleCount == 2048 && angle >= 0 && angle < 2048) {
        // For these angles the scaled cosine and sine lie at least 0.0007
        // from an integer (or are exact, or a residue far below 1 at the
        // quarter turns): double precision truncates them as extended does.
        double phi = 2 * PiDouble * angle / AngleCount;
        c = TruncToI32(32768 * std::cos(phi));
        s = TruncToI32(32768 * std::sin(phi));
    } else {
        long double phi = 2 * Pi * angle / AngleCount;
        c = TruncToI32(32768 * std::cos(phi));
        s = TruncToI32(32768 * std::sin(phi));
    }
    M11 = c;
    M12 = -s;
    M21 = s;
    M22 = c;
}

namespace {

// Divide by 32768 rounding toward zero: negative values are biased by 32767
// before the arithmetic shift.
i32 DivScale(i32 v) { return v < 0 ? Sar32(v + 32767, 15) : Sar32(v, 15); }

}  // namespace

void RotatePoint(i32 x, i32 y, i32& outX, i32& outY) {
    i32 dx = Sub32(x, RotationCenterX);
    i32 dy = Sub32(y, RotationCenterY);
    i32 rx = Add32(Mul32(dx, M11), Mul32(dy, M12));
    i32 ry = Add32(Mul32(dx, M21), Mul32(dy, M22));
    outX = Add32(DivScale(rx), RotationCenterX);
    outY = Add32(DivScale(ry), RotationCenterY);
}
