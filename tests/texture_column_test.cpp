#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "render/ray_table.h"
#include "render/texture_column.h"
#include "world/level.h"

namespace {

// Puts a wall into slot 7 of both tables and asks for column x.
i64 ColumnOfWall(i16 x, i32 x1, i32 y1, i32 x2, i32 y2, u8 uStart, u8 uEnd) {
    ViewWalls[7] = Wall{x1, y1, x2, y2, 0, 0, 0};
    WorldWalls[7] = Wall{0, 0, 0, 0, uStart, uEnd, 0};
    return WallTextureColumn(x, 7);
}

i64 Column(i16 x, i32 x1, i32 y1, i32 x2, i32 y2, u8 uStart, u8 uEnd) {
    BuildRayTable();
    ViewWalls[7] = Wall{x1, y1, x2, y2, 0, 0, 0};
    WorldWalls[7] = Wall{0, 0, 0, 0, uStart, uEnd, 0};
    return WallTextureColumn(x, 7);
}

TEST(WallTextureColumn, Cases) {
    struct Row {
        const char* what;
        i16 x;
        i32 x1, y1, x2, y2;
        u8 uStart, uEnd;
        i64 result;
    };
    const Row rows[] = {
        // Wall 1 in the first frame: q = -0.852, 62.42, 128.59.
        {"first column of wall 1", 426, 390, 1471, 765, 1386, 0, 127, 0},
        {"middle of wall 1", 480, 390, 1471, 765, 1386, 0, 127, 62},
        {"beyond wall 1's last column", 539, 390, 1471, 765, 1386, 0, 127, 128},
        {"straight ahead, mid-wall", 320, -100, 1000, 100, 1000, 0, 127, 64},
        {"endpoints swapped", 320, 100, 1000, -100, 1000, 0, 127, 64},
        {"parallel to the ray", 320, 0, 100, 0, 500, 0, 127, 255},
        {"zero length", 100, 40, 40, 40, 40, 3, 9, 255},
        // Reversed range 132..126 has width -5: t = 0.1 .. 0.9 give 132 .. 128.
        {"reversed t=0.1", 320, -100, 1000, 900, 1000, 132, 126, 132},
        {"reversed t=0.3", 320, -300, 1000, 700, 1000, 132, 126, 131},
        {"reversed t=0.5", 320, -500, 1000, 500, 1000, 132, 126, 130},
        {"reversed t=0.7", 320, -700, 1000, 300, 1000, 132, 126, 129},
        {"reversed t=0.9", 320, -900, 1000, 100, 1000, 132, 126, 128},
        // Pillar range 7..0 has width -6: t in [5/6, 1) shows column 2.
        {"pillar range near its end", 320, -950, 800, 50, 800, 7, 0, 2},
        // t*width = -1.3 truncates to -1 and is returned as it is.
        {"before endpoint 1", 320, 13, 1000, 1293, 1000, 0, 127, -1},
        // den = 3 and num = 842140494: q = 3.6e10 does not fit in 32 bits.
        {"quotient too large", 0, -30000, 0, -30748, 1295, 0, 127, INT32_MIN},
        {"quotient too small", 0, -30000, 0, -29252, -1295, 0, 127, INT32_MIN},
        {"too large, plus UStart", 0, -30000, 0, -30748, 1295, 200, 127, i64{INT32_MIN} + 200},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Column(r.x, r.x1, r.y1, r.x2, r.y2, r.uStart, r.uEnd), r.result);
    }
}

// The texture column the slow, sure way: num * width over den as exact
// integers, truncated toward zero, -2147483648 for a quotient outside 32
// bits. den is an integer once rounded to single precision (at most 2^31 in
// magnitude), so a quotient that is not an integer lies at least |q| / 2^39
// away from one, far more than half a unit in the last place of the
// extended format: truncating the extended quotient gives this too.
i64 ExactColumn(i16 x, i32 x1, i32 y1, i32 x2, i32 y2, u8 uStart, u8 uEnd) {
    const RayEntry& ray = RayTable[x];
    i32 den32 = Sub32(Mul32(Sub32(x2, x1), ray.RayCos), Mul32(Sub32(y2, y1), ray.RaySin));
    auto den = static_cast<i64>(static_cast<float>(den32));
    if (den == 0) return 255;
    i32 num32 = Sub32(Mul32(Sub32(y1, EyeOffset), ray.RaySin), Mul32(ray.RayCos, x1));
    i64 k = static_cast<i64>(num32) * (uEnd - uStart + 1) / den;
    if (k > INT32_MAX || k < INT32_MIN) k = INT32_MIN;
    return uStart + k;
}

// The quotient of the texture column, as the extended format holds it;
// false for a ray parallel to the wall.
bool ExtendedQuotient(i16 x, i32 x1, i32 y1, i32 x2, i32 y2, u8 uStart, u8 uEnd, long double& q) {
    const RayEntry& ray = RayTable[x];
    float den = static_cast<float>(Sub32(Mul32(Sub32(x2, x1), ray.RayCos), Mul32(Sub32(y2, y1), ray.RaySin)));
    if (den == 0) return false;
    i32 num32 = Sub32(Mul32(Sub32(y1, EyeOffset), ray.RaySin), Mul32(ray.RayCos, x1));
    q = static_cast<long double>(num32) * static_cast<float>(uEnd - uStart + 1) / den;
    return true;
}

// Double precision gives the column while |q| < 2^20; from 2^20 on, the
// extended quotient is truncated. Column 321 has RaySin 59 and RayCos 32767;
// a wall from (X1, Y - 554) one unit toward the viewer, to (X1, Y - 555),
// has den = 59 and num = 59 Y - 32767 X1, so q = Y - 555 X1 - 22 X1 / 59
// for width 1.
TEST(WallTextureColumn, AtAndBeyondTwoToTheTwenty) {
    constexpr i32 P20 = 1 << 20, P23 = 1 << 23;
    struct Row {
        const char* what;
        i32 x1, y;
        u8 uStart, uEnd;
        i64 result;
    };
    const Row rows[] = {
        {"2^20 - 22/59", 1, P20 + 555, 0, 0, P20 - 1},
        {"2^20 exactly", 0, P20, 0, 0, P20},
        {"2^20 + 37/59", 1, P20 + 556, 0, 0, P20},
        {"2^20 + 1 + 37/59", 1, P20 + 557, 0, 0, P20 + 1},
        {"-2^20 + 37/59", 1, -P20 + 556, 0, 0, -P20 + 1},
        {"-2^20 exactly", 0, -P20, 0, 0, -P20},
        {"-2^20 - 22/59", 1, -P20 + 555, 0, 0, -P20},
        {"2^20 - 22/59, from UStart 200", 1, P20 + 555, 200, 200, P20 + 199},
        // Width 256: q = 256 (Y - 555 X1) - 95.46 X1.
        {"2^31 - 95.46", 1, P23 + 555, 0, 255, 2147483552},
        {"2^31 exactly", 0, P23, 0, 255, INT32_MIN},
        {"-2^31 exactly", 0, -P23, 0, 255, INT32_MIN},
        {"-2^31 - 95.46", 1, -P23 + 555, 0, 255, INT32_MIN},
        {"-2^31 + 160.54", 1, -P23 + 556, 0, 255, -2147483487},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        i32 y1 = r.y - 554;
        EXPECT_EQ(Column(321, r.x1, y1, r.x1, y1 - 1, r.uStart, r.uEnd), r.result);
        EXPECT_EQ(ExactColumn(321, r.x1, y1, r.x1, y1 - 1, r.uStart, r.uEnd), r.result);
    }
}

// Many walls seen almost edge-on along a column's ray, so that |q| runs from
// small to far beyond 32 bits, and every column a sweep across 2^20: each
// gives the exact column, and the extended quotient truncated.
TEST(WallTextureColumn, EveryQuotientSizeGivesTheExactColumn) {
    BuildRayTable();
    std::mt19937 rng(11);
    auto pick = [&](i32 lo, i32 hi) { return lo + static_cast<i32>(rng() % static_cast<u32>(hi - lo + 1)); };
    int below = 0, beyond = 0, outside32 = 0;
    auto check = [&](i16 x, i32 x1, i32 y1, i32 x2, i32 y2, u8 uStart, u8 uEnd) {
        i64 expected = ExactColumn(x, x1, y1, x2, y2, uStart, uEnd);
        long double q = 0;
        if (ExtendedQuotient(x, x1, y1, x2, y2, uStart, uEnd, q)) {
            ASSERT_EQ(uStart + static_cast<i64>(TruncToI32(q)), expected);
            long double m = std::fabs(q);
            if (m < 0x1p20L) ++below;
            else if (m < 0x1p31L) ++beyond;
            else ++outside32;
        }
        ASSERT_EQ(ColumnOfWall(x, x1, y1, x2, y2, uStart, uEnd), expected)
            << "column " << x << ", (" << x1 << ", " << y1 << ") to (" << x2 << ", " << y2 << "), q " << double(q);
    };
    for (int i = 0; i < 100000; ++i) {
        i16 x = static_cast<i16>(pick(0, 639));
        const RayEntry& ray = RayTable[x];
        i32 dx, dy;
        if (i % 3 == 0) {
            // Nearly vertical walls near the middle of the screen, where the
            // rays are nearly vertical too: den down to a few units.
            x = static_cast<i16>(i % 2 ? pick(300, 340) : pick(318, 322));
            dx = 0;
            dy = (i % 2 ? pick(1, 3) : 1) * (pick(0, 1) ? 1 : -1);
        } else {
            // Along the ray, give or take a little.
            i32 s = pick(-40, 40);
            dx = s * ray.RaySin / 4096 + pick(-3, 3);
            dy = s * ray.RayCos / 4096 + pick(-3, 3);
        }
        i32 reach = i % 6 == 0 ? 65000 : 30000;
        i32 x1 = pick(-reach, reach), y1 = pick(-30000, 30000);
        u8 uStart = static_cast<u8>(pick(0, 255)), uEnd = static_cast<u8>(pick(0, 255));
        check(x, x1, y1, x1 + dx, y1 + dy, uStart, uEnd);
    }
    for (i32 x1 : {0, 1, 2, 3, -1, -5})
        for (i32 y = -700; y <= 700; ++y)
            for (i32 sign : {1, -1}) {
                i32 y1 = sign * (1 << 20) + 555 * x1 + y - 554;
                check(321, x1, y1, x1, y1 - 1, 0, 0);
            }
    EXPECT_GT(below, 10000);
    EXPECT_GT(beyond, 10000);
    EXPECT_GT(outside32, 1000);
}

// Several columns of a wall at once give what each column alone gives,
// whatever the quotient's size, parallel rays included.
TEST(WallTextureColumns, SameAsOneColumnAtATime) {
    BuildRayTable();
    std::mt19937 rng(12);
    auto pick = [&](i32 lo, i32 hi) { return lo + static_cast<i32>(rng() % static_cast<u32>(hi - lo + 1)); };
    int parallel = 0, large = 0;
    for (int i = 0; i < 20000; ++i) {
        i16 x0 = static_cast<i16>(pick(300, 340));
        i32 x1 = pick(-65000, 65000), y1 = pick(-30000, 30000);
        i32 dx = i % 3 ? 0 : pick(-2000, 2000), dy = pick(-3, 3);
        ViewWalls[7] = Wall{x1, y1, x1 + dx, y1 + dy, 0, 0, 0};
        WorldWalls[7] = Wall{0, 0, 0, 0, static_cast<u8>(pick(0, 255)), static_cast<u8>(pick(0, 255)), 0};
        i16 xs[ScreenWidth];
        i32 count = pick(1, 40);
        for (i32 j = 0; j < count; ++j) xs[j] = static_cast<i16>(std::clamp(x0 + j - 20, 0, 639));
        // With the vector instructions where the processor has them, and
        // without.
        for (bool plainly : {false, true}) {
            i64 together[ScreenWidth];
            TextureColumnsPlainly = plainly;
            WallTextureColumns(7, xs, count, together);
            TextureColumnsPlainly = false;
            for (i32 j = 0; j < count; ++j) {
                i64 alone = WallTextureColumn(xs[j], 7);
                ASSERT_EQ(together[j], alone) << "column " << xs[j] << (plainly ? ", plainly" : "");
                if (plainly) continue;
                if (alone == 255) ++parallel;
                if (alone - WorldWalls[7].UStart >= (1 << 20) || alone - WorldWalls[7].UStart <= -(1 << 20)) ++large;
            }
        }
    }
    EXPECT_GT(parallel, 100);
    EXPECT_GT(large, 1000);
}

TEST(WallTextureColumn, WrappingProductsStayDefined) {
    // Far outside the level the 32-bit products wrap; the sanitizer build
    // fails on anything undefined.
    const i32 extremes[] = {INT32_MIN, -43000, 0, 43000, INT32_MAX};
    for (i16 x : {0, 320, 639})
        for (i32 a : extremes)
            for (i32 b : extremes) {
                i64 u = Column(x, a, b, b, a, 0, 255);
                EXPECT_TRUE(u == 255 || (u >= INT32_MIN && u <= i64{INT32_MAX} + 255));
            }
}

}  // namespace
