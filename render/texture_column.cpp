#include "render/texture_column.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "render/ray_table.h"
#include "world/level.h"

bool TextureColumnsPlainly = false;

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

namespace {

// What every way of working out a wall's texture columns shares.
struct WallColumns {
    const Wall& v;
    const Wall& world;
    double width;
    i32 dx, dy, ey;
};

WallColumns ColumnsOf(i16 w) {
    const Wall& v = ViewWalls[w];
    const Wall& world = WorldWalls[w];
    return WallColumns{v, world, static_cast<double>(world.UEnd - world.UStart + 1), Sub32(v.X2, v.X1),
                       Sub32(v.Y2, v.Y1), Sub32(v.Y1, EyeOffset)};
}

// Columns i to i + n - 1 (n at most 8): the same arithmetic with no
// branches, so that the divisions go side by side; a ray parallel to the
// wall, or a quotient of 2^20 or more, is then worked out on its own.
void ColumnsPlainly(const WallColumns& k, const i16* xs, i32 i, i32 n, i64* columns) {
    constexpr i32 Batch = 8;
    double q[Batch];
    u32 den32[Batch];
    for (i32 j = 0; j < Batch; ++j) {
        const RayEntry& ray = RayTable[xs[i + (j < n ? j : 0)]];
        u32 den = static_cast<u32>(k.dx) * static_cast<u32>(ray.RayCos) - static_cast<u32>(k.dy) * static_cast<u32>(ray.RaySin);
        u32 num = static_cast<u32>(k.ey) * static_cast<u32>(ray.RaySin) - static_cast<u32>(ray.RayCos) * static_cast<u32>(k.v.X1);
        den32[j] = den;
        float d = static_cast<float>(static_cast<i32>(den == 0 ? 1 : den));
        q[j] = static_cast<double>(static_cast<i32>(num)) * k.width / d;
    }
    for (i32 j = 0; j < n; ++j) {
        if (den32[j] != 0 && std::fabs(q[j]) < 0x1p20) columns[i + j] = static_cast<i64>(k.world.UStart) + static_cast<i32>(q[j]);
        else columns[i + j] = TextureColumn(xs[i + j], k.v, k.world);
    }
}

#if defined(__x86_64__)
// The same four columns at a time in AVX2, as many fours as count holds;
// returns how many columns it did. Each lane does the scalar steps (the
// products wrap, the denominator is rounded to single precision, the
// product and the quotient each round once).
__attribute__((target("avx2"))) i32 ColumnsByFours(const WallColumns& k, const i16* xs, i32 count, i64* columns) {
    const RayEntry* r = RayTable;
    const __m128i dx = _mm_set1_epi32(k.dx), dy = _mm_set1_epi32(k.dy), ey = _mm_set1_epi32(k.ey);
    const __m128i x1 = _mm_set1_epi32(k.v.X1);
    const __m256d width = _mm256_set1_pd(k.width), limit = _mm256_set1_pd(0x1p20), sign = _mm256_set1_pd(-0.0);
    const __m256i start = _mm256_set1_epi64x(k.world.UStart);
    i32 i = 0;
    for (; i + 4 <= count; i += 4) {
        const RayEntry &a = r[xs[i]], &b = r[xs[i + 1]], &c = r[xs[i + 2]], &d = r[xs[i + 3]];
        __m128i sin = _mm_setr_epi32(a.RaySin, b.RaySin, c.RaySin, d.RaySin);
        __m128i cos = _mm_setr_epi32(a.RayCos, b.RayCos, c.RayCos, d.RayCos);
        __m128i den = _mm_sub_epi32(_mm_mullo_epi32(dx, cos), _mm_mullo_epi32(dy, sin));
        __m128i num = _mm_sub_epi32(_mm_mullo_epi32(ey, sin), _mm_mullo_epi32(cos, x1));
        // A ray parallel to the wall divides by zero: no number, or an
        // infinite one, which the test of the quotient's size turns away.
        __m256d q = _mm256_div_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(num), width), _mm256_cvtps_pd(_mm_cvtepi32_ps(den)));
        int ok = _mm256_movemask_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, q), limit, _CMP_LT_OQ));
        __m256i u = _mm256_add_epi64(start, _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(q)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + i), u);
        if (ok != 0xF)
            for (i32 j = 0; j < 4; ++j)
                if (!(ok >> j & 1)) columns[i + j] = TextureColumn(xs[i + j], k.v, k.world);
    }
    return i;
}

bool FourAtOnce() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

}  // namespace

void WallTextureColumns(i16 w, const i16* xs, i32 count, i64* columns) {
    const WallColumns k = ColumnsOf(w);
    i32 i = 0;
#if defined(__x86_64__)
    if (FourAtOnce() && !TextureColumnsPlainly) i = ColumnsByFours(k, xs, count, columns);
#endif
    for (; i < count; i += 8) ColumnsPlainly(k, xs, i, count - i < 8 ? count - i : 8, columns);
}
