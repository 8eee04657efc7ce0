#include "render/texture_column.h"

#include <cmath>

#include "render/ray_table.h"
#include "world/level.h"

namespace {

inline i64 TextureColumn(i16 x, const Wall& v, const Wall& world) {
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

}  // namespace

i64 WallTextureColumn(i16 x, i16 w) { return TextureColumn(x, ViewWalls[w], WorldWalls[w]); }

void WallTextureColumns(i16 w, const i16* xs, i32 count, i64* columns) {
    const Wall& v = ViewWalls[w];
    const Wall& world = WorldWalls[w];
    const double width = world.UEnd - world.UStart + 1;
    const i32 dx = Sub32(v.X2, v.X1), dy = Sub32(v.Y2, v.Y1), ey = Sub32(v.Y1, EyeOffset);
    // A few at a time, the same arithmetic with no branches, so that the
    // divisions go side by side; a ray parallel to the wall, or a quotient
    // of 2^20 or more, is then worked out on its own.
    constexpr i32 Batch = 8;
    for (i32 i = 0; i < count; i += Batch) {
        i32 n = count - i < Batch ? count - i : Batch;
        double q[Batch];
        u32 den32[Batch];
        for (i32 j = 0; j < Batch; ++j) {
            const RayEntry& ray = RayTable[xs[i + (j < n ? j : 0)]];
            u32 den = static_cast<u32>(dx) * static_cast<u32>(ray.RayCos) - static_cast<u32>(dy) * static_cast<u32>(ray.RaySin);
            u32 num = static_cast<u32>(ey) * static_cast<u32>(ray.RaySin) - static_cast<u32>(ray.RayCos) * static_cast<u32>(v.X1);
            den32[j] = den;
            float d = static_cast<float>(static_cast<i32>(den == 0 ? 1 : den));
            q[j] = static_cast<double>(static_cast<i32>(num)) * width / d;
        }
        for (i32 j = 0; j < n; ++j) {
            if (den32[j] != 0 && std::fabs(q[j]) < 0x1p20) columns[i + j] = static_cast<i64>(world.UStart) + static_cast<i32>(q[j]);
            else columns[i + j] = TextureColumn(xs[i + j], v, world);
        }
    }
}
