/*
 * Checks how TransformWalls turns the level's walls into view coordinates. TransformFrom builds
 * the tables and the level, sets the camera globals and runs the transform; the tests then compare
 * the global ViewWalls with WorldWalls or with fixed numbers. Those globals are shared, so a
 * result holds only until the next TransformFrom call.
 */
#include <gtest/gtest.h>

#include "app/camera.h"
#include "render/ray_table.h"
#include "world/level.h"
#include "world/rotation.h"
#include "world/view_transform.h"

namespace {

void TransformFrom(i32 angle, float x, float y) {
    InitRotationModule();
    BuildRayTable();
    BuildLevel();
    CameraAngle = angle;
    CameraX = x;
    CameraY = y;
    TransformWalls();
}

TEST(TransformWalls, HeadingZeroAtOriginIsTheIdentity) {
    TransformFrom(0, 0, 0);
    for (int i = 1; i <= WallCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ViewWalls[i].X1, WorldWalls[i].X1);
        EXPECT_EQ(ViewWalls[i].Y1, WorldWalls[i].Y1);
        EXPECT_EQ(ViewWalls[i].X2, WorldWalls[i].X2);
        EXPECT_EQ(ViewWalls[i].Y2, WorldWalls[i].Y2);
    }
    EXPECT_EQ(ViewWalls[32].X1, 0);
    EXPECT_EQ(ViewWalls[32].Y1, 1500);
}

TEST(TransformWalls, TurnsAboutTheEye) {
    struct Row {
        i32 angle;
        int wall;
        i32 x1, y1;
    };
    // The eye sits at (0, -554); 1024 is a half turn about it and 512 a quarter turn. Wall 32
    // starts at (0, 1500), so the quarter turn gives -(1500 + 554) = -2054 and 0 - 554 = -554.
    const Row rows[] = {
        {1024, 16, 0, 392},     // (X, Y) -> (-X, -1108 - Y)
        {1024, 1, -390, -2579},
        {512, 8, -554, 1446},   // (X, Y) -> (-(Y + 554), X - 554)
        {512, 32, -2054, -554},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.angle << " wall " << r.wall);
        TransformFrom(r.angle, 0, 0);
        EXPECT_EQ(ViewWalls[r.wall].X1, r.x1);
        EXPECT_EQ(ViewWalls[r.wall].Y1, r.y1);
    }
}

TEST(TransformWalls, CameraPositionTruncatesTowardZero) {
    struct Row {
        float x, y;
        i32 tx, ty;
    };
    // Rounding down would turn -19.9 into -20 and -0.5 into -1, so the negative rows tell
    // truncation from floor.
    const Row rows[] = {
        {-19.9f, 0, -19, 0}, {-19.0f, 0, -19, 0}, {-0.5f, 0.99f, 0, 0},
        {14.142136f, 14.142136f, 14, 14}, {0.7f, -7.3f, 0, -7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x << ", " << r.y);
        TransformFrom(0, r.x, r.y);
        EXPECT_EQ(ViewWalls[1].X1, WorldWalls[1].X1 - r.tx);
        EXPECT_EQ(ViewWalls[1].Y1, WorldWalls[1].Y1 - r.ty);
    }
}

TEST(TransformWalls, FarOutsideTheLevelWrapsWithoutFailing) {
    // Products overflow beyond |TX| + |TY| = 61482; the sanitizer build
    // fails on anything undefined.
    for (float x : {70000.0f, -3.0e9f, 5.0e8f, 1.0e30f})
        for (i32 angle : {0, 256, 1024, 2046}) TransformFrom(angle, x, -x);
    // Within the bound the result is exact; beyond it 100390 * 32768 wraps
    // to -1005387776, which divides to -30682.
    TransformFrom(0, -60000.0f, 0);
    // Wall 1 has X1 = 390 in the world, and 390 + 60000 = 60390.
    EXPECT_EQ(ViewWalls[1].X1, 60390);
    TransformFrom(0, -100000.0f, 0);
    EXPECT_EQ(ViewWalls[1].X1, -30682);
}

}  // namespace
