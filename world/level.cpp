#include "world/level.h"

#include <cmath>

i16 WallCount;
Wall WorldWalls[MaxWallCount + 1];
Wall ViewWalls[MaxWallCount + 1];

const Ring LevelRings[RingCount] = {
    {1, 32, 16.0L, 2000, 1500, 0, 0, false, 0, 0, 0},         // the room
    {33, 48, 8.0L, 60, 60, 500, 500, true, 1, 8, 7},          // pillar 1
    {49, 64, 8.0L, 60, 60, 1000, 500, true, 2, 8, 7},         // pillar 2
    {65, 80, 8.0L, 60, 60, 1000, -1000, true, 3, 8, 7},       // pillar 3
    {81, 100, 9.5L, 80, 80, -500, -1000, true, 3, 7, 6},      // pillar 4
};

namespace {

// A point of the ellipse at angle index k. The angle uses the index itself,
// not its offset within the group; the rounding (to nearest, ties to even)
// comes before the integer centre is added.
void RingPoint(const Ring& r, i32 k, i32& x, i32& y) {
    long double angle = Pi * k / r.D;
    x = RoundToI32(r.Rx * std::sin(angle)) + r.Cx;
    y = RoundToI32(r.Ry * std::cos(angle)) + r.Cy;
}

}  // namespace

void BuildLevel() {
    WallCount = BuiltInWallCount;
    for (const Ring& r : LevelRings) {
        for (i16 i = r.First; i <= r.Last; ++i) {
            Wall& w = WorldWalls[i];
            if (r.Outward) {
                RingPoint(r, i + 1, w.X1, w.Y1);
                RingPoint(r, i, w.X2, w.Y2);
                w.UEnd = static_cast<u8>(r.UStep * (i - r.First));
                w.UStart = static_cast<u8>(w.UEnd + r.UWidth);
            } else {
                RingPoint(r, i, w.X1, w.Y1);
                RingPoint(r, i + 1, w.X2, w.Y2);
                w.UStart = 0;
                w.UEnd = 127;
            }
            w.Texture = r.Texture;
        }
    }
}
