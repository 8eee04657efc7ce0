// The bound on a level's coordinates: with every wall and the camera in the
// box |x|, |y| <= CoordinateBound, no step of the view transform, the
// projection, the depths and the texture column leaves its range, so the
// 32-bit and 16-bit arithmetic gives what exact arithmetic gives, and the
// wall pass's own ways of filling draw what the plain routines draw. One
// unit more and a depth wraps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/camera.h"
#include "assets/texture_library.h"
#include "levels/give.h"
#include "levels/level.h"
#include "plain_wall_pass.h"
#include "render/column_drawing.h"
#include "render/ray_table.h"
#include "render/wall_pass.h"
#include "world/given_level.h"
#include "world/level.h"
#include "world/rotation.h"
#include "world/view_transform.h"

namespace {

constexpr std::int64_t B = levels::CoordinateBound;

bool Fits32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
bool Fits16(std::int64_t v) { return v >= -32768 && v <= 32767; }

// Division by 32768 toward zero, in exact arithmetic.
std::int64_t ScaleDown(std::int64_t v) { return v < 0 ? -(-v / 32768) : v / 32768; }

// The box's edge as walls: the square on its corners, clockwise (seen from
// inside) and the other way round, the two diagonals both ways, and short
// walls at each corner: the longest walls there can be, ending as far from
// the camera as a wall can.
std::vector<Wall> EdgeWalls(std::int64_t b) {
    const i32 e = static_cast<i32>(b);
    const i32 corners[4][2] = {{-e, e}, {e, e}, {e, -e}, {-e, -e}};
    std::vector<Wall> walls;
    for (int i = 0; i < 4; ++i) {
        const i32* a = corners[i];
        const i32* c = corners[(i + 1) % 4];
        walls.push_back(Wall{a[0], a[1], c[0], c[1], 0, 127, static_cast<u8>(i)});
        walls.push_back(Wall{c[0], c[1], a[0], a[1], 127, 0, static_cast<u8>(4 - i)});
        const i32* o = corners[(i + 2) % 4];
        walls.push_back(Wall{a[0], a[1], o[0], o[1], 3, 250, 4});
        walls.push_back(Wall{a[0], a[1], a[0] / 2, a[1], 0, 127, 2});
        walls.push_back(Wall{a[0] / 2, a[1], a[0], a[1], 0, 127, 1});
    }
    return walls;
}

void PutInPlace(const std::vector<Wall>& walls, float x, float y, i32 heading) {
    levels::Level level;
    level.walls = walls;
    level.hasStart = true;
    level.startX = x;
    level.startY = y;
    level.startHeading = heading;
    levels::GiveToProgram(level);
    BuildLevel();
    PlaceGivenLevel();
    levels::GiveNoLevel();
}

// Every step for the camera as it stands, worked out in exact arithmetic and
// held against its range; false, with what left it in why, when one does.
bool EveryStepInRange(std::string& why) {
    const i32 tx = TruncToI32(CameraX), ty = TruncToI32(CameraY);
    const std::int64_t c = M11, s = M21;
    for (i16 w = 1; w <= WallCount; ++w) {
        const Wall& world = WorldWalls[w];
        const Wall& view = ViewWalls[w];
        const std::int64_t xs[2] = {world.X1, world.X2}, ys[2] = {world.Y1, world.Y2};
        const i32 vx[2] = {view.X1, view.X2}, vy[2] = {view.Y1, view.Y2};
        for (int k = 0; k < 2; ++k) {
            // The rotation about the eye: exact while |DX| + |DY| < 65536.
            std::int64_t dx = xs[k] - tx, dy = ys[k] - ty - EyeOffset;
            if (std::llabs(dx) + std::llabs(dy) >= 65536) return why = "|DX| + |DY| of wall " + std::to_string(w), false;
            std::int64_t x = ScaleDown(dx * c - dy * s), y = EyeOffset + ScaleDown(dx * s + dy * c);
            if (x != vx[k] || y != vy[k]) return why = "the rotation of wall " + std::to_string(w), false;
            // The endpoint's depth is cut to 16 bits.
            if (!Fits16(y)) return why = "the depth of wall " + std::to_string(w) + ": " + std::to_string(y), false;
            if (!Fits32(x * EyeOffset)) return why = "X * EyeOffset of wall " + std::to_string(w), false;
        }
        // The texture column's cross products, for every column's ray.
        for (int col = 0; col < ScreenWidth; ++col) {
            std::int64_t sin = RayTable[col].RaySin, cos = RayTable[col].RayCos;
            std::int64_t den = (std::int64_t{vx[1]} - vx[0]) * cos - (std::int64_t{vy[1]} - vy[0]) * sin;
            std::int64_t num = (std::int64_t{vy[0]} - EyeOffset) * sin - cos * vx[0];
            if (!Fits32(den) || !Fits32(num)) return why = "the texture column of wall " + std::to_string(w), false;
        }
    }
    return true;
}

// The box's far corners from each other: the camera at one corner, the
// walls reaching the opposite one.
struct Corner {
    float x, y;
};
const Corner Corners[] = {{float(-B), float(-B)}, {float(B), float(-B)}, {float(B), float(B)}, {float(-B), float(B)}};

class LevelBound : public ::testing::Test {
protected:
    void SetUp() override {
        InitRotationModule();
        BuildRayTable();
        for (int i = 0; i < TextureCount * 16384; ++i) TextureLibrary[i] = static_cast<u8>(i * 7 + i / 128 * 3);
    }
};

TEST_F(LevelBound, NoStepLeavesItsRangeAtAnyHeadingFromAnyCorner) {
    const std::vector<Wall> walls = EdgeWalls(B);
    for (const Corner& corner : Corners)
        for (i32 heading = 0; heading < 2048; ++heading) {
            PutInPlace(walls, corner.x, corner.y, heading);
            TransformWalls();
            std::string why;
            ASSERT_TRUE(EveryStepInRange(why)) << why << " at heading " << heading << " from (" << corner.x << ", "
                                               << corner.y << ")";
        }
}

TEST_F(LevelBound, OneUnitFurtherADepthWraps) {
    const std::vector<Wall> walls = EdgeWalls(B + 1);
    int wrapped = 0;
    for (i32 heading = 0; heading < 2048; ++heading) {
        PutInPlace(walls, float(-(B + 1)), float(-(B + 1)), heading);
        TransformWalls();
        std::string why;
        if (!EveryStepInRange(why)) {
            EXPECT_NE(why.find("the depth of wall"), std::string::npos) << why;
            ++wrapped;
        }
    }
    EXPECT_GT(wrapped, 0);
}

TEST_F(LevelBound, TheWallPassDrawsWhatThePlainRoutinesDrawAtTheEdge) {
    const std::vector<Wall> walls = EdgeWalls(B);
    std::vector<u8> expected(FrameSize);
    std::vector<i16> expectedDepth(ScreenWidth);
    int framesWithWalls = 0, frames = 0;
    for (const Corner& corner : Corners)
        for (i32 heading = 0; heading < 2048; heading += 17) {
            SCOPED_TRACE(testing::Message() << "heading " << heading << " from (" << corner.x << ", " << corner.y << ")");
            PutInPlace(walls, corner.x, corner.y, heading);
            TransformWalls();
            std::memset(BackBuffer, 0, FrameSize);
            ClearColumnDepth();
            for (i16 w = 1; w <= WallCount; ++w) DrawWallColumnByColumn(w);
            std::copy(BackBuffer, BackBuffer + FrameSize, expected.begin());
            std::copy(std::begin(ColumnDepth), std::end(ColumnDepth), expectedDepth.begin());
            ++frames;
            framesWithWalls += std::any_of(expectedDepth.begin(), expectedDepth.end(), [](i16 d) { return d != EmptyDepth; });
            std::memset(BackBuffer, 0, FrameSize);
            ClearColumnDepth();
            DrawAllWalls();
            ASSERT_EQ(0, std::memcmp(BackBuffer, expected.data(), FrameSize));
            ASSERT_TRUE(std::equal(expectedDepth.begin(), expectedDepth.end(), ColumnDepth));
        }
    // Walls were in view whenever the camera looked into the box, at least.
    EXPECT_GT(framesWithWalls, frames / 4);
}

}  // namespace
