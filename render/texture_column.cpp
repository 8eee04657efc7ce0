#include "render/texture_column.h"

#include <cmath>

#include "render/ray_table.h"
#include "world/level.h"

i64 WallTextureColumn(i16 x, i16 w) {
    const Wall& v = ViewWalls[w];
    const Wall& world = WorldWalls[w];
    const RayEntry& ray = RayTable[x];

    float width = static_cast<float>(world.UEnd - world.UStart + 1);

    // den and num are the cross products of the wall's direction and of the
    // eye-to-endpoint vector with the ray: t = num / den along the wall.
    i32 den32 = Sub32(Mul32(Sub32(v.X2, v.X1), ray.RayCos), Mul32(Sub32(v.Y2, v.Y1), ray.RaySin));
    float den = static_cast<float>(den32);
    if (den == 0) return 255;
    i32 num32 = Sub32(Mul32(Sub32(v.Y1, EyeOffset), ray.RaySin), Mul32(ray.RayCos, v.X1));

    // num * width is exact in double precision as in extended; the division
    // rounds once. While the quotient stays below 2^20 in magnitude that
    // rounding cannot carry it across an integer, so double gives the same
    // column as extended precision. Rounding is monotonic and 2^20 is exact,
    // so a double quotient below 2^20 means the true one is below it too.
    double qd = static_cast<double>(num32) * width / den;
    if (std::fabs(qd) < 0x1p20) return static_cast<i64>(world.UStart) + static_cast<i32>(qd);

    // Beyond that, the quotient in extended precision as it always was.
    long double q = static_cast<long double>(num32) * width / den;
    i32 k = TruncToI32(q);
    return static_cast<i64>(world.UStart) + k;
}
