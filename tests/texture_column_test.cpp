#include <gtest/gtest.h>

#include "render/ray_table.h"
#include "render/texture_column.h"
#include "world/level.h"

namespace {

// Puts a wall into slot 7 of both tables and asks for column x.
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
