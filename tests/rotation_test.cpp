#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "world/rotation.h"

namespace {

class Rotation : public ::testing::Test {
protected:
    void SetUp() override { InitRotationModule(); }
};

TEST_F(Rotation, InitialisationSetsAngleCount) { EXPECT_EQ(AngleCount, 2048); }

TEST_F(Rotation, MatricesAtTellingAngles) {
    struct Row {
        i16 angle;
        i32 m11, m12, m21, m22;
    };
    const Row rows[] = {
        {0, 32768, 0, 0, 32768},         {10, 32752, -1005, 1005, 32752},
        {256, 23170, -23170, 23170, 23170}, {512, 0, -32768, 32768, 0},
        {1024, -32768, 0, 0, -32768},    {1536, 0, 32768, -32768, 0},
        {2038, 32752, 1005, -1005, 32752},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.angle);
        SetRotationAngle(r.angle);
        EXPECT_EQ(M11, r.m11);
        EXPECT_EQ(M12, r.m12);
        EXPECT_EQ(M21, r.m21);
        EXPECT_EQ(M22, r.m22);
    }
}

// Every heading's matrix is the one extended precision gives, and so are
// angles outside one turn.
TEST_F(Rotation, EveryAngleGivesTheExtendedPrecisionMatrix) {
    for (int a = -4096; a < 4096; ++a) {
        long double phi = 2 * Pi * a / 2048;
        SetRotationAngle(static_cast<i16>(a));
        ASSERT_EQ(M11, TruncToI32(32768 * std::cos(phi))) << a;
        ASSERT_EQ(M21, TruncToI32(32768 * std::sin(phi))) << a;
    }
}

TEST_F(Rotation, EveryAngleKeepsTheInvariant) {
    for (int a = 0; a < 2048; ++a) {
        SetRotationAngle(static_cast<i16>(a));
        ASSERT_EQ(M11, M22) << a;
        ASSERT_EQ(M21, -M12) << a;
        ASSERT_LE(std::abs(M11), 32768) << a;
        ASSERT_LE(std::abs(M21), 32768) << a;
    }
}

TEST_F(Rotation, Points) {
    struct Row {
        i16 angle, cx, cy;
        i32 x, y, outX, outY;
    };
    const Row rows[] = {
        {0, 123, -456, 777, 888, 777, 888},       // identity whatever the centre
        {0, 0, -554, -5000, 9000, -5000, 9000},
        {1024, 10, 20, 15, 27, 5, 13},            // half turn: (dx, dy) -> (-dx, -dy)
        {1024, 0, -554, 2000, 0, -2000, -1108},
        {700, 31, -17, 31, -17, 31, -17},         // the centre stays put
        {256, 0, 0, 100, 0, 70, 70},              // truncation falls short
        {256, 0, 0, 0, 100, -70, 70},
        {256, 0, 0, -100, 0, -70, -70},           // toward zero on both sides
        {10, 0, 0, 1000, 0, 999, 30},
        // Far outside the level the 32-bit products wrap:
        // 100000 * 23170 wraps to -1977967296, which divides to -60362.
        {256, 0, 0, 100000, 0, -60362, -60362},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.angle << " (" << r.x << ", " << r.y << ")");
        SetRotationAngle(r.angle);
        SetRotationCenter(r.cx, r.cy);
        i32 ox = 0, oy = 0;
        RotatePoint(r.x, r.y, ox, oy);
        EXPECT_EQ(ox, r.outX);
        EXPECT_EQ(oy, r.outY);
    }
}

TEST_F(Rotation, ExtremePointsDoNotFail) {
    // The sanitizer build turns any undefined step here into a failure.
    const i32 extremes[] = {INT32_MIN, INT32_MIN + 1, -65536, 65535, INT32_MAX};
    for (int a : {0, 10, 256, 1024, 1530, 2046}) {
        SetRotationAngle(static_cast<i16>(a));
        SetRotationCenter(-32768, 32767);
        for (i32 x : extremes)
            for (i32 y : extremes) {
                i32 ox, oy;
                RotatePoint(x, y, ox, oy);
            }
    }
    SetRotationAngle(0);
    SetRotationCenter(0, 0);
    i32 ox, oy;
    RotatePoint(INT32_MIN, INT32_MAX, ox, oy);
    // Angle 0 multiplies by 32768: the products wrap, then divide back.
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, -1);
}

}  // namespace
