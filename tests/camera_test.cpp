/*
 * Checks how key codes turn and move the camera held in the globals CameraAngle, CameraX and
 * CameraY. Every test first sets the globals it reads, so the order of the tests does not matter.
 * A full turn is 2048 units and heading 0 looks along +Y; ApplyExtendedKey takes a key code, and
 * MoveCamera makes a step of 20 forward or back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/camera.h"

namespace {

TEST(Camera, TurningWrapsWithTheMask) {
    struct Row {
        i32 from;
        u8 key;
        i32 to;
    };
    // Key 75 takes 10 off and key 77 adds 10, and the result stays within 0 to 2047: 0 - 10 gives
    // 2038, 2040 + 10 gives 2.
    const Row rows[] = {{0, 75, 2038}, {5, 75, 2043}, {2040, 77, 2}, {0, 77, 10}, {100, 75, 90}};
    for (const Row& r : rows) {
        CameraAngle = r.from;
        ApplyExtendedKey(r.key);
        EXPECT_EQ(CameraAngle, r.to) << r.from << " key " << int(r.key);
    }
}

TEST(Camera, OtherExtendedKeysChangeNothing) {
    CameraAngle = 300;
    CameraX = 1.5f;
    CameraY = -2.5f;
    for (int code : {0, 27, 71, 73, 79, 81, 255}) ApplyExtendedKey(static_cast<u8>(code));
    EXPECT_EQ(CameraAngle, 300);
    EXPECT_EQ(CameraX, 1.5f);
    EXPECT_EQ(CameraY, -2.5f);
}

TEST(Camera, Walking) {
    CameraAngle = 0;
    CameraX = CameraY = 0;
    ApplyExtendedKey(72);
    EXPECT_EQ(CameraX, 0.0f);
    EXPECT_EQ(CameraY, 20.0f);
    ApplyExtendedKey(80);
    EXPECT_EQ(CameraX, 0.0f);
    EXPECT_EQ(CameraY, 0.0f);

    CameraAngle = 256;
    CameraX = CameraY = 0;
    MoveCamera(1);
    EXPECT_EQ(CameraX, 14.142136f);
    EXPECT_EQ(CameraY, 14.142136f);

    CameraAngle = 512;
    CameraX = CameraY = 0;
    MoveCamera(7);  // any non-zero value is forward
    EXPECT_EQ(CameraX, 20.0f);
    // The cosine of a quarter turn is not exactly 0 in floating point, so only a bound is asked.
    EXPECT_LT(std::fabs(CameraY), 1e-14f);
}

// A step at every heading, forward and back, from places near and far,
// lands where the steps computed in extended precision land.
TEST(Camera, EveryHeadingStepsAsInExtendedPrecision) {
    const float starts[][2] = {{0, 0}, {14.142136f, -7.5f}, {-1234.5f, 987.25f}, {61000, -61000}, {3e6f, 5e-3f}};
    for (int angle = -2048; angle < 4096; ++angle)
        for (const auto& start : starts)
            for (u8 forward : {0, 1}) {
                long double phi = 2 * Pi * angle / 2048;
                // The step is rounded to float before the addition, and the sum is rounded once
                // more; leaving out either rounding could miss the exact match asked below.
                float dx = static_cast<float>(WalkStep * std::sin(phi));
                float dy = static_cast<float>(WalkStep * std::cos(phi));
                if (!forward) dx = -dx, dy = -dy;
                float x = static_cast<float>(static_cast<long double>(start[0]) + dx);
                float y = static_cast<float>(static_cast<long double>(start[1]) + dy);
                CameraAngle = angle;
                CameraX = start[0];
                CameraY = start[1];
                MoveCamera(forward);
                ASSERT_EQ(CameraX, x) << angle;
                ASSERT_EQ(CameraY, y) << angle;
            }
}

TEST(Camera, WalkingFarIsNeverRefused) {
    CameraAngle = 1024;
    CameraX = CameraY = 0;
    for (int i = 0; i < 1000; ++i) MoveCamera(1);
    EXPECT_NEAR(CameraY, -20000.0f, 0.5f);
}

}  // namespace
