#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "app/camera.h"
#include "assets/texture_library.h"
#include "render/column_drawing.h"
#include "render/projection.h"
#include "render/ray_table.h"
#include "render/texture_column.h"
#include "render/wall_pass.h"
#include "fill_modes.h"
#include "world/level.h"
#include "world/rotation.h"
#include "world/view_transform.h"
#include "plain_wall_pass.h"

namespace {

constexpr u8 Untouched = 0xEE;

// Every texel shows its texture column, so a drawn column tells which u the
// rasterizer chose.
void FillTexturesWithColumnNumbers() {
    for (int i = 0; i < TextureCount * 16384; ++i) TextureLibrary[i] = static_cast<u8>(i % 128);
}

void ClearFrameAndDepth() {
    std::memset(BackBuffer, Untouched, sizeof BackBuffer);
    ClearColumnDepth();
}

u8 Pixel(int x, int y) { return BackBuffer[y * 640 + x]; }

// The rows of column x that were drawn, as [first, last]; {-1, -1} if none.
std::pair<int, int> DrawnRows(int x) {
    int first = -1, last = -1;
    for (int y = 0; y < 480; ++y)
        if (Pixel(x, y) != Untouched) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

void DrawOneWall(i32 x1, i32 y1, i32 x2, i32 y2, u8 uStart = 0, u8 uEnd = 127) {
    BuildRayTable();
    FillTexturesWithColumnNumbers();
    ViewWalls[9] = Wall{x1, y1, x2, y2, 0, 0, 0};
    WorldWalls[9] = Wall{0, 0, 0, 0, uStart, uEnd, 0};
    ClearFrameAndDepth();
    DrawWall(9);
}

void SetUpFirstFrame() {
    InitRotationModule();
    BuildRayTable();
    BuildLevel();
    CameraAngle = 0;
    CameraX = CameraY = 0;
    TransformWalls();
    FillTexturesWithColumnNumbers();
    ClearFrameAndDepth();
}

TEST(DrawWall, WallOneOfTheFirstFrame) {
    SetUpFirstFrame();
    DrawWall(1);
    // Column 426: DrawWallColumn(426, 158, 321, 1471, 0, 0).
    EXPECT_EQ(ColumnDepth[426], 1471);
    EXPECT_EQ(DrawnRows(426), std::make_pair(158, 321));
    EXPECT_EQ(Pixel(426, 200), 0);
    // Column 538: DrawWallColumn(538, 155, 323, 1387, 127, 0).
    EXPECT_EQ(ColumnDepth[538], 1387);
    EXPECT_EQ(DrawnRows(538), std::make_pair(155, 323));
    EXPECT_EQ(Pixel(538, 200), 127);
    // Nothing outside 426..538.
    EXPECT_EQ(ColumnDepth[425], 32767);
    EXPECT_EQ(ColumnDepth[539], 32767);
}

TEST(DrawWall, ColumnRangeAndClipping) {
    // Endpoint 1 at column -10, endpoint 2 at column 700: n = 711, the
    // increments are 27, -27 and 99, and column 0 starts ten steps in.
    DrawOneWall(-330, 0, 760, 554);
    EXPECT_EQ(ColumnDepth[0], 7);
    EXPECT_EQ(DrawnRows(0), std::make_pair(0, 479));
    EXPECT_EQ(ColumnDepth[639], 501);
    EXPECT_EQ(DrawnRows(639), std::make_pair(76, 402));
}

TEST(DrawWall, ColumnsFarLeftOfTheScreenAreSteppedOver) {
    // Endpoint 1 at column -10000 (at depth 0 a column is x + 320), rows -60
    // to 539; endpoint 2 at column 420 (at depth 554, x / 2 + 320), rows 90
    // to 389. n = 10421, the increments are 1, -1 and 6 (19200, -19200 and
    // 70912 over n), and column 0 starts 10000 steps in: top -7680 + 10000,
    // bottom 68992 - 10000, depth 60000.
    DrawOneWall(-10320, 0, 200, 554);
    EXPECT_EQ(ColumnDepth[0], 468);
    EXPECT_EQ(DrawnRows(0), std::make_pair(18, 460));
    // Column 420, 10420 steps in, is the last.
    EXPECT_EQ(ColumnDepth[420], 488);
    EXPECT_EQ(DrawnRows(420), std::make_pair(21, 457));
    EXPECT_EQ(ColumnDepth[421], 32767);
}

TEST(DrawWall, SingleColumnAndBackFace) {
    // Both endpoints in column 355: drawn there with endpoint 1's values.
    DrawOneWall(100, 1000, 100, 1001);
    EXPECT_EQ(ColumnDepth[355], 1000);
    EXPECT_EQ(DrawnRows(355), std::make_pair(134, 345));
    for (int x = 0; x < 640; ++x)
        if (x != 355) {
            ASSERT_EQ(ColumnDepth[x], 32767) << x;
        }

    // Endpoint 1 one column right of endpoint 2: seen from behind.
    DrawOneWall(101, 1000, 100, 1000);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(ColumnDepth[x], 32767) << x;
}

TEST(DrawWall, NearTestUsesTheEyeOffsetItself) {
    // Accumulator -1408 + 57k: column 335 holds -553 and is drawn at
    // depth -4; column 334 holds -610 and is not.
    DrawOneWall(0, -11, 19, -2);
    EXPECT_EQ(ColumnDepth[334], 32767);
    EXPECT_EQ(ColumnDepth[335], -4);
    // Accumulator -1408 + 61k: column 334 holds exactly -554 and fails.
    DrawOneWall(0, -11, 22, 0);
    EXPECT_EQ(ColumnDepth[334], 32767);
    EXPECT_EQ(ColumnDepth[335], -3);
}

// The stretch of columns NearColumns finds is the set of columns whose
// depth accumulator passes the near test one at a time: rising, falling
// and level accumulators, the cut at the first, the last and no column,
// accumulators at the edges of the 32-bit range; and those that would wrap
// are left to the column-by-column test.
TEST(NearColumns, SameColumnsAsTheTestOneAtATime) {
    BuildRayTable();
    std::mt19937 rng(34);
    auto pick = [&](i64 lo, i64 hi) { return lo + static_cast<i64>(rng() % static_cast<u64>(hi - lo + 1)); };
    int cut = 0, wrapping = 0;
    for (int i = 0; i < 200000; ++i) {
        i32 count = static_cast<i32>(pick(0, 639));
        i32 inc = static_cast<i32>(i % 5 == 0 ? pick(INT32_MIN, INT32_MAX) : i % 5 == 1 ? pick(-3, 3) : pick(-5000, 5000));
        i64 cutAt = pick(-20, count + 20);  // the column near which the accumulator passes -554
        i64 start = i % 7 == 0 ? pick(INT32_MIN, INT32_MAX) : EyeOffset - inc * cutAt + pick(-2, 2);
        i32 acc = static_cast<i32>(std::clamp<i64>(start, INT32_MIN, INT32_MAX));
        i32 from, to;
        bool straight = NearColumns(acc, inc, count, from, to);
        i64 end = acc + static_cast<i64>(inc) * count;
        ASSERT_EQ(straight, end >= INT32_MIN && end <= INT32_MAX) << acc << " " << inc << " " << count;
        if (!straight) {
            ++wrapping;
            continue;
        }
        i32 d = acc;
        bool some = false, none = false;
        for (i32 k = 0; k <= count; ++k, d = Add32(d, inc)) {
            bool passes = d > EyeOffset;
            ASSERT_EQ(passes, k >= from && k <= to) << "column " << k << " of " << acc << " + k " << inc;
            some = some || passes;
            none = none || !passes;
        }
        if (some && none) ++cut;
    }
    EXPECT_GT(cut, 50000);
    EXPECT_GT(wrapping, 10000);
}

TEST(DrawWall, ParallelRayIsDrawnAsColumn127) {
    DrawOneWall(0, 100, 0, 500);
    EXPECT_EQ(ColumnDepth[320], 100);
    EXPECT_EQ(Pixel(320, 240), 127);
}

TEST(DrawWall, EndpointAtTheEyesDepthSkipsTheWall) {
    // Another wall is drawn first so that any leftover would show.
    DrawOneWall(-100, 1000, 100, 1000);
    ViewWalls[9] = Wall{-100, -554, 100, 1000, 0, 0, 0};
    ClearFrameAndDepth();
    DrawWall(9);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(ColumnDepth[x], 32767) << x;
    ViewWalls[9] = Wall{-100, 1000, 100, -554, 0, 0, 0};
    DrawWall(9);
    for (int x = 0; x < 640; ++x) ASSERT_EQ(ColumnDepth[x], 32767) << x;
}

// Whole frames at many places and headings, drawn by DrawAllWalls (which
// fills side-by-side columns together, with vector instructions where the
// machine has them, or a byte at a time) and column by column.
TEST(DrawAllWalls, SameFrameAsColumnByColumn) {
    InitRotationModule();
    BuildRayTable();
    BuildLevel();
    for (int i = 0; i < TextureCount * 16384; ++i) TextureLibrary[i] = static_cast<u8>(i * 7 + i / 128 * 3);
    struct Place {
        float x, y;
    };
    const Place places[] = {{0, 0}, {0, 1380}, {750, 300}, {-620, -160}, {1320, 180}, {500, 380},
                            {-480, -900}, {1700, -300}, {30, -700}, {980, 640}, {5000, 9000}, {-61000, 200}};
    std::vector<u8> expected(FrameSize);
    std::vector<i16> expectedDepth(640);
    int frames = 0;
    for (const Place& p : places)
        for (i32 angle = 0; angle < 2048; angle += 38) {
            SCOPED_TRACE(testing::Message() << "camera (" << p.x << ", " << p.y << ") heading " << angle);
            CameraAngle = angle;
            CameraX = p.x;
            CameraY = p.y;
            TransformWalls();
            ClearFrameAndDepth();
            for (i16 w = 1; w <= WallCount; ++w) DrawWallColumnByColumn(w);
            std::copy(BackBuffer, BackBuffer + FrameSize, expected.begin());
            std::copy(std::begin(ColumnDepth), std::end(ColumnDepth), expectedDepth.begin());
            for (const FillMode& mode : FillModes) {
                FillingAs filling(mode);
                ClearFrameAndDepth();
                DrawAllWalls();
                ASSERT_EQ(0, std::memcmp(BackBuffer, expected.data(), FrameSize)) << mode.name;
                ASSERT_TRUE(std::equal(expectedDepth.begin(), expectedDepth.end(), ColumnDepth));
            }
            ++frames;
        }
    EXPECT_EQ(frames, 12 * 54);
}

// What a wall pass works out from the textures (the 64-byte fills turn
// them on their side) is not carried into the next: frames drawn one after
// the other with the textures changed in between, at views of close walls
// seen at a slant, each against the column-by-column frame.
TEST(DrawAllWalls, TexturesChangedBetweenFramesAreTheOnesDrawn) {
    InitRotationModule();
    BuildRayTable();
    BuildLevel();
    struct View {
        i32 angle;
        float x, y;
    };
    const View views[] = {{1056, 1500, 380}, {816, -1580, 140}, {320, 1320, 180}};
    std::vector<u8> expected(FrameSize);
    for (const FillMode& mode : FillModes)
        for (const View& v : views)
            for (int textures = 0; textures < 3; ++textures) {
                SCOPED_TRACE(testing::Message() << mode.name << ", heading " << v.angle << ", textures " << textures);
                for (int i = 0; i < TextureCount * 16384; ++i)
                    TextureLibrary[i] = static_cast<u8>(i * (3 + 2 * textures) + i / 128 * (textures + 1));
                CameraAngle = v.angle;
                CameraX = v.x;
                CameraY = v.y;
                TransformWalls();
                ClearFrameAndDepth();
                for (i16 w = 1; w <= WallCount; ++w) DrawWallColumnByColumn(w);
                std::copy(BackBuffer, BackBuffer + FrameSize, expected.begin());
                FillingAs filling(mode);
                ClearFrameAndDepth();
                DrawAllWalls();
                ASSERT_EQ(0, std::memcmp(BackBuffer, expected.data(), FrameSize));
            }
}

// The first frame, drawn whole, against each wall drawn on its own.
class FirstFrame : public ::testing::Test {
protected:
    struct Solo {
        std::array<i16, 640> depth;
        std::array<std::pair<int, int>, 640> rows;
        std::vector<u8> frame;
    };
    static inline std::array<Solo, BuiltInWallCount + 1> solo;
    static inline std::vector<u8> whole;
    static inline std::array<i16, 640> wholeDepth;

    static void SetUpTestSuite() {
        SetUpFirstFrame();
        for (int w = 1; w <= WallCount; ++w) {
            ClearFrameAndDepth();
            DrawWall(static_cast<i16>(w));
            std::copy(std::begin(ColumnDepth), std::end(ColumnDepth), solo[w].depth.begin());
            for (int x = 0; x < 640; ++x) solo[w].rows[x] = DrawnRows(x);
            solo[w].frame.assign(BackBuffer, BackBuffer + FrameSize);
        }
        ClearFrameAndDepth();
        DrawAllWalls();
        whole.assign(BackBuffer, BackBuffer + FrameSize);
        std::copy(std::begin(ColumnDepth), std::end(ColumnDepth), wholeDepth.begin());
    }
    static bool Draws(int w) {
        for (i16 d : solo[w].depth)
            if (d != 32767) return true;
        return false;
    }
};

TEST_F(FirstFrame, OnlyTheVisibleWallsDrawAnything) {
    std::set<int> drawing;
    for (int w = 1; w <= WallCount; ++w)
        if (Draws(w)) drawing.insert(w);
    std::set<int> expected{1, 2, 29, 30, 31, 32};
    for (int w = 37; w <= 44; ++w) expected.insert(w);
    // Walls 14 to 17 reach the column loop but lie behind the eye; 33 to 36
    // and 45 to 48 are seen from behind; the rest are off screen.
    EXPECT_EQ(drawing, expected);
}

TEST_F(FirstFrame, EveryColumnHasItsOwner) {
    struct Range {
        int first, last, wallFrom, wallTo;  // owners wallFrom down to wallTo
    };
    const Range ranges[] = {{0, 102, 29, 29},    {103, 214, 30, 30}, {215, 320, 31, 31},
                            {321, 425, 32, 32},  {426, 537, 1, 1},   {538, 547, 2, 2},
                            {548, 618, 44, 37},  {619, 639, 2, 2}};
    int previousOwner = 0;
    for (const Range& r : ranges) {
        for (int x = r.first; x <= r.last; ++x) {
            SCOPED_TRACE(x);
            // The owner is the wall whose own column matches the frame: same
            // depth and the same pixels over its span.
            int owner = 0;
            for (int w = 1; w <= WallCount && owner == 0; ++w) {
                if (solo[w].depth[x] == 32767 || solo[w].depth[x] != wholeDepth[x]) continue;
                auto [first, last] = solo[w].rows[x];
                bool same = true;
                for (int y = first; y <= last; ++y)
                    same = same && solo[w].frame[y * 640 + x] == whole[y * 640 + x];
                if (same) owner = w;
            }
            ASSERT_GE(owner, std::min(r.wallFrom, r.wallTo));
            ASSERT_LE(owner, std::max(r.wallFrom, r.wallTo));
            // Across the pillar the owners run from 44 down to 37.
            if (r.wallFrom != r.wallTo && previousOwner >= 37) {
                ASSERT_LE(owner, previousOwner);
            }
            previousOwner = owner;
        }
    }
}

TEST_F(FirstFrame, TellingColumns) {
    // Column 538: wall 1 at 1387, then wall 2 at 1386 draws over it.
    EXPECT_EQ(solo[1].depth[538], 1387);
    EXPECT_EQ(solo[2].depth[538], 1386);
    EXPECT_EQ(wholeDepth[538], 1386);
    // Column 320: wall 31 at 1499 beats wall 32 at 1500.
    EXPECT_EQ(solo[31].depth[320], 1499);
    EXPECT_EQ(solo[32].depth[320], 1500);
    EXPECT_EQ(wholeDepth[320], 1499);
    // Column 426: walls 1 and 32 both at 1471; wall 1, drawn first, stays.
    EXPECT_EQ(solo[32].depth[426], 1471);
    EXPECT_EQ(solo[1].depth[426], 1471);
    EXPECT_EQ(wholeDepth[426], 1471);
    EXPECT_NE(solo[1].frame[200 * 640 + 426], solo[32].frame[200 * 640 + 426]);
    for (int y = 0; y < 480; ++y) ASSERT_EQ(whole[y * 640 + 426], solo[1].frame[y * 640 + 426]) << y;
    // Above and below the walls the frame keeps what it was cleared to.
    EXPECT_EQ(whole[0 * 640 + 320], Untouched);
    EXPECT_EQ(whole[479 * 640 + 320], Untouched);
}

}  // namespace
