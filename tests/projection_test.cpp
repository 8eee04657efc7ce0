/*
 * Checks the screen coordinates that ProjectWall computes for a wall's two ends, from ordinary
 * views to wrapped arithmetic. Each check rebuilds the ray table, places one wall in ViewWalls and
 * passes in outputs preset to a sentinel. A sentinel that survives shows that the output was not
 * written.
 */
#include <gtest/gtest.h>

#include <utility>

#include "render/projection.h"
#include "render/ray_table.h"
#include "world/level.h"

namespace {

struct Projected {
    i16 screenX1 = -1, top1 = -1, screenX2 = -1, top2 = -1, bottom2 = -1, bottom1 = -1;
};

// The ray table comes first because building it also sets EyeOffset, the eye's depth.
Projected Project(i32 x1, i32 y1, i32 x2, i32 y2, i16 sentinel = 1234) {
    BuildRayTable();
    ViewWalls[5] = Wall{x1, y1, x2, y2, 0, 0, 0};
    Projected p{sentinel, sentinel, sentinel, sentinel, sentinel, sentinel};
    ProjectWall(5, p.screenX1, p.top1, p.screenX2, p.top2, p.bottom2, p.bottom1);
    return p;
}

TEST(ProjectWall, Cases) {
    struct Row {
        const char* what;
        i32 x1, y1, x2, y2;
        i16 screenX1, top1, screenX2, top2, bottom2, bottom1;
    };
    // With d = y + 554, the expected values are 320 + x * 554 / d across, 240 - 166200 / d for the
    // top and 239 + 166200 / d for the bottom, quotients truncated. In the worked example d is
    // 2025, giving 320 + 106 = 426, 240 - 82 = 158 and 239 + 82 = 321.
    const Row rows[] = {
        // Wall 1 of the first frame, outputs in parameter order.
        {"worked example", 390, 1471, 765, 1386, 426, 158, 538, 155, 324, 321},
        {"on the projection plane", -77, 0, 200, 0, 243, -60, 520, -60, 539, 539},
        {"straight ahead", 0, 5, 0, 90000, 320, -57, 320, 239, 240, 536},
        {"beyond 166200 the span is empty", 10, 166000, 0, 200000, 320, 240, 320, 240, 239, 239},
        {"behind the eye is mirrored", 100, -1108, -10, -600, 220, 540, 440, 3853, -3374, -61},
        // 2^30 * -554 wraps to -2^31, then -2^31 div -1 wraps to -2^31;
        // every output keeps its low 16 bits.
        {"the one overflowing division", 1073741824, -553, 0, 0, 320, 30648, 320, -60, 539, -30169},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Projected p = Project(r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(p.screenX1, r.screenX1);
        EXPECT_EQ(p.top1, r.top1);
        EXPECT_EQ(p.screenX2, r.screenX2);
        EXPECT_EQ(p.top2, r.top2);
        EXPECT_EQ(p.bottom2, r.bottom2);
        EXPECT_EQ(p.bottom1, r.bottom1);
    }
}

// At y = -554 the divisor is zero. One such end is enough to leave all six outputs alone, those of
// the other end included.
TEST(ProjectWall, EndpointAtTheEyesDepthWritesNothing) {
    for (auto [y1, y2] : {std::pair<i32, i32>{-554, 100}, {100, -554}, {-554, -554}}) {
        Projected p = Project(10, y1, 20, y2, 4321);
        EXPECT_EQ(p.screenX1, 4321);
        EXPECT_EQ(p.top1, 4321);
        EXPECT_EQ(p.screenX2, 4321);
        EXPECT_EQ(p.top2, 4321);
        EXPECT_EQ(p.bottom2, 4321);
        EXPECT_EQ(p.bottom1, 4321);
    }
}

}  // namespace
