#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "assets/texture_library.h"
#include "render/column_drawing.h"
#include "fill_modes.h"

namespace {

constexpr u8 Untouched = 0xEE;

// Texture 0 shows its row number, texture 1 its column number, and the
// others a constant of their own, so a pixel tells where it came from.
class ColumnDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        for (int t = 0; t < TextureCount; ++t)
            for (int r = 0; r < TextureSize; ++r)
                for (int u = 0; u < TextureSize; ++u)
                    TextureLibrary[t * 16384 + r * 128 + u] =
                        static_cast<u8>(t == 0 ? r : t == 1 ? u : 200 + t);
        std::memset(BackBuffer, Untouched, sizeof BackBuffer);
        ClearColumnDepth();
    }
    static u8 Pixel(int x, int y) { return BackBuffer[y * 640 + x]; }
    static bool ColumnUntouched(int x) {
        for (int y = 0; y < 480; ++y)
            if (Pixel(x, y) != Untouched) return false;
        return true;
    }
};

TEST_F(ColumnDrawing, ClearColumnDepthEmptiesEveryColumn) {
    ColumnDepth[0] = 5;
    ColumnDepth[639] = -3;
    ClearColumnDepth();
    for (int x = 0; x < 640; ++x) EXPECT_EQ(ColumnDepth[x], 32767) << x;
}

// The span ends on the screen's last row, so that row shows the texture row
// that the span's last row reaches.
TEST_F(ColumnDrawing, TextureRowAtTheSpansLastRow) {
    struct Row {
        int n, lastTextureRow;
    };
    const Row rows[] = {{1, 0},     {2, 64},     {64, 126},   {100, 126},  {128, 127},
                        {480, 127}, {600, 126},  {32768, 127}, {32769, 0}, {33000, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.n);
        SetUp();
        i32 top = 479 - (r.n - 1);
        DrawWallColumn(9, Low16(top), 479, 100, 0, 0);
        EXPECT_EQ(Pixel(9, 479), r.lastTextureRow);
        if (top >= 0) {
            EXPECT_EQ(Pixel(9, top), 0);
        }
        if (top > 0) {
            EXPECT_EQ(Pixel(9, top - 1), Untouched);
        }
        EXPECT_EQ(ColumnDepth[9], 100);
    }
}

TEST_F(ColumnDrawing, SpanClippedAtBothEdges) {
    // 600 rows: step 54, the 60 rows above the screen advance to 3240.
    DrawWallColumn(17, -60, 539, 500, 0, 0);
    EXPECT_EQ(Pixel(17, 0), 12);
    EXPECT_EQ(Pixel(17, 479), 113);
    for (int y = 0; y < 480; ++y) ASSERT_EQ(Pixel(17, y), ((60 + y) * 54) >> 8) << y;
    EXPECT_TRUE(ColumnUntouched(16));
    EXPECT_TRUE(ColumnUntouched(18));
}

TEST_F(ColumnDrawing, OneTextureRowPerScreenRow) {
    DrawWallColumn(300, 100, 227, 42, 0, 0);
    for (int y = 0; y < 480; ++y) {
        if (y < 100 || y > 227) ASSERT_EQ(Pixel(300, y), Untouched) << y;
        else ASSERT_EQ(Pixel(300, y), y - 100) << y;
    }
}

TEST_F(ColumnDrawing, TextureColumnAndNumber) {
    DrawWallColumn(0, 10, 20, 7, 93, 1);
    DrawWallColumn(639, 10, 20, 7, 5, 4);
    for (int y = 10; y <= 20; ++y) {
        EXPECT_EQ(Pixel(0, y), 93);
        EXPECT_EQ(Pixel(639, y), 204);
    }
}

TEST_F(ColumnDrawing, OneRowSpan) {
    DrawWallColumn(50, 200, 200, 3, 0, 0);
    EXPECT_EQ(Pixel(50, 200), 0);
    EXPECT_EQ(Pixel(50, 199), Untouched);
    EXPECT_EQ(Pixel(50, 201), Untouched);
    EXPECT_EQ(ColumnDepth[50], 3);
}

TEST_F(ColumnDrawing, EarlyReturnsChangeNothing) {
    struct Row {
        const char* what;
        i16 top, bottom, depth, before;
    };
    const Row rows[] = {
        {"wholly above", -100, -1, 10, 32767},
        {"wholly below", 480, 900, 10, 32767},
        {"empty span", 300, 299, -50, 1000},
        {"equal depth", 0, 479, 1000, 1000},
        {"farther", 0, 479, 1001, 1000},
        {"depth 32767 on an empty column", 0, 479, 32767, 32767},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        ColumnDepth[33] = r.before;
        DrawWallColumn(33, r.top, r.bottom, r.depth, 0, 0);
        EXPECT_EQ(ColumnDepth[33], r.before);
        EXPECT_TRUE(ColumnUntouched(33));
    }
}

TEST_F(ColumnDrawing, NearerColumnDrawsOverFartherOne) {
    DrawWallColumn(538, 155, 323, 1387, 127, 1);
    DrawWallColumn(538, 160, 318, 1386, 3, 1);
    EXPECT_EQ(ColumnDepth[538], 1386);
    EXPECT_EQ(Pixel(538, 155), 127);  // outside the second span: kept
    EXPECT_EQ(Pixel(538, 323), 127);
    for (int y = 160; y <= 318; ++y) ASSERT_EQ(Pixel(538, y), 3) << y;
}


// Runs of side-by-side columns with the same rows, queued and drawn
// together, against each column drawn on its own: texture columns side
// by side, repeated, far apart, jumping back, from two textures; runs
// narrow and wide, at the screen's right edge, cut at the top and bottom.
TEST(QueuedRuns, DrawAsEachColumnAlone) {
    for (int i = 0; i < TextureCount * 16384; ++i) TextureLibrary[i] = static_cast<u8>(i * 5 + i / 128 * 3 + i / 16384);
    struct Case {
        const char* what;
        int x, width, top, bottom;
        int (*u)(int);  // texture column of the run's l-th column
        u8 (*texture)(int);
    };
    auto zero = [](int) -> u8 { return 0; };
    const Case cases[] = {
        {"side by side", 10, 40, 100, 379, [](int l) { return l; }, zero},
        {"each twice", 200, 37, -50, 529, [](int l) { return 90 + l / 2; }, zero},
        {"three apart", 300, 40, 0, 479, [](int l) { return 3 * l % 128; }, zero},
        {"scattered, then one column", 40, 32, 20, 300,
         [](int l) { return l < 16 ? 9 * l % 128 : 77; }, zero},
        {"near the texture's edge", 500, 24, 150, 330, [](int l) { return 110 + l % 18; }, zero},
        {"at the screen's right edge", 620, 20, 10, 470, [](int l) { return 127 - l; }, zero},
        {"two textures", 100, 48, 30, 200, [](int l) { return l % 128; },
         [](int l) -> u8 { return static_cast<u8>(l / 5 % 2 * 3); }},
        {"narrow", 333, 5, 0, 479, [](int l) { return 40 + 7 * l; }, zero},
        {"narrow, side by side", 250, 9, 60, 400, [](int l) { return 70 + l; }, zero},
    };
    std::vector<u8> alone(FrameSize);
    for (const Case& c : cases)
        for (const FillMode& mode : FillModes) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << mode.name);
            std::memset(BackBuffer, 0xEE, FrameSize);
            ClearColumnDepth();
            for (int l = 0; l < c.width; ++l)
                DrawWallColumn(static_cast<i16>(c.x + l), static_cast<i16>(c.top), static_cast<i16>(c.bottom), 100,
                               static_cast<i16>(c.u(l)), c.texture(l));
            std::copy(BackBuffer, BackBuffer + FrameSize, alone.begin());
            std::memset(BackBuffer, 0xEE, FrameSize);
            ClearColumnDepth();
            FillingAs filling(mode);
            for (int l = 0; l < c.width; ++l)
                QueueWallColumn(static_cast<i16>(c.x + l), static_cast<i16>(c.top), static_cast<i16>(c.bottom), 100,
                                static_cast<i16>(c.u(l)), c.texture(l));
            DrawQueuedColumns();
            for (int i = 0; i < FrameSize; ++i)
                ASSERT_EQ(BackBuffer[i], alone[i]) << "pixel (" << i % 640 << ", " << i / 640 << ")";
        }
}

// Columns side by side each with rows of its own, as a wall seen at a
// slant close up gives them, queued and drawn together, against each
// column drawn on its own: spans from 128 rows to far past the screen,
// growing and shrinking, cut at the top or the bottom or both, texture
// columns side by side or repeated, at the right edge of the screen.
TEST(QueuedSlants, DrawAsEachColumnAlone) {
    for (int i = 0; i < TextureCount * 16384; ++i) TextureLibrary[i] = static_cast<u8>(i * 5 + i / 128 * 3 + i / 16384);
    struct Case {
        const char* what;
        int x, width;
        int (*top)(int);  // of the l-th column; the bottom is 479 - top
        int (*u)(int);
        int bottomExtra;  // added to every bottom: spans not symmetric about the horizon
    };
    const Case cases[] = {
        {"growing toward the right", 100, 64, [](int l) { return 170 - l; }, [](int l) { return l / 2 % 128; }, 0},
        {"shrinking, cut at the top", 300, 48, [](int l) { return -200 + 3 * l; }, [](int l) { return 30 + l / 3; }, 0},
        {"one row more every column", 0, 40, [](int l) { return 100 - l; }, [](int l) { return 127 - l / 2; }, 0},
        {"far past the screen", 420, 40, [](int l) { return -3000 + 37 * l; }, [](int l) { return 60 + l / 4; }, 0},
        {"lopsided", 200, 33, [](int l) { return 120 - 2 * l; }, [](int l) { return l; }, -50},
        {"at the right edge", 611, 29, [](int l) { return 150 - l; }, [](int l) { return 5 + l / 2; }, 7},
        {"shallow, 128 rows", 20, 24, [](int l) { return 176 + l % 2; }, [](int l) { return 90 + l / 3; }, 0},
        {"under 128 rows, two columns a row step", 300, 14, [](int l) { return 200 - l / 2; },
         [](int l) { return 40 + l; }, 0},
    };
    std::vector<u8> alone(FrameSize);
    for (const Case& c : cases)
        for (const FillMode& mode : FillModes) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << mode.name);
            auto draw = [&](bool queued) {
                std::memset(BackBuffer, 0xEE, FrameSize);
                ClearColumnDepth();
                for (int l = 0; l < c.width; ++l) {
                    i16 top = static_cast<i16>(c.top(l)), bottom = static_cast<i16>(479 - c.top(l) + c.bottomExtra);
                    if (queued) QueueWallColumn(static_cast<i16>(c.x + l), top, bottom, 100, static_cast<i16>(c.u(l)), 2);
                    else DrawWallColumn(static_cast<i16>(c.x + l), top, bottom, 100, static_cast<i16>(c.u(l)), 2);
                }
                if (queued) DrawQueuedColumns();
            };
            draw(false);
            std::copy(BackBuffer, BackBuffer + FrameSize, alone.begin());
            FillingAs filling(mode);
            draw(true);
            for (int i = 0; i < FrameSize; ++i)
                ASSERT_EQ(BackBuffer[i], alone[i]) << "pixel (" << i % 640 << ", " << i / 640 << ")";
        }
}

// Columns queued a wall at a time, as the wall pass queues them (only those
// that show, each screen column once a wall, left to right), against each
// column drawn on its own: spans repeated over neighbours, cut at both
// edges, longer than 32768 rows; texture columns outside 0..127; walls that
// go on where the one before ended, with the same rows or others, queued
// before the queue is drawn; more columns than the queue holds.
TEST(QueuedWalls, DrawAsEachColumnAlone) {
    for (int i = 0; i < TextureCount * 16384; ++i) TextureLibrary[i] = static_cast<u8>(i * 11 + i / 128 * 5 + i / 16384);
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    struct Column {
        i16 x, top, bottom, depth;
        i64 u;
    };
    std::vector<u8> alone(FrameSize);
    std::vector<i16> aloneDepth(ScreenWidth);
    int goneOn = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::vector<Column>> walls(pick(1, 4));
        std::vector<u8> textures;
        int x = 0, top = 0, height = 0;
        for (std::size_t w = 0; w < walls.size(); ++w) {
            textures.push_back(static_cast<u8>(pick(0, TextureCount - 1)));
            if (w == 0 || x >= ScreenWidth || pick(0, 2) == 0) {
                x = pick(0, 600);
                top = pick(-40000, 470);
                height = pick(0, 9) == 0 ? pick(32768, 40000) : pick(1, 600);
            } else {
                ++goneOn;
                if (pick(0, 1) == 0) top += pick(-1, 1);
            }
            for (int n = pick(1, 700); n > 0 && x < ScreenWidth; --n, ++x) {
                if (pick(0, 3) == 0) top += pick(-2, 2);
                if (pick(0, 3) == 0) height += pick(-2, 2);
                if (pick(0, 15) == 0) x += pick(1, 3);
                if (x >= ScreenWidth) break;
                i16 top16 = static_cast<i16>(std::clamp(top, -32768, 32767));
                i16 bottom16 = static_cast<i16>(std::clamp(top + height - 1, -32768, 32767));
                walls[w].push_back(Column{static_cast<i16>(x), top16, bottom16, static_cast<i16>(pick(-200, 3000)),
                                          pick(-300, 300)});
            }
        }
        auto draw = [&](bool queued) {
            std::memset(BackBuffer, 0xEE, FrameSize);
            ClearColumnDepth();
            for (std::size_t w = 0; w < walls.size(); ++w) {
                std::vector<i16> xs, tops, bottoms, depths;
                std::vector<i64> us;
                for (const Column& c : walls[w]) {
                    if (!queued) {
                        i16 u = static_cast<i16>(std::clamp<i64>(c.u, 0, 127));
                        DrawWallColumn(c.x, c.top, c.bottom, c.depth, u, textures[w]);
                    } else if (WallColumnShows(c.x, c.top, c.bottom, c.depth)) {
                        xs.push_back(c.x);
                        tops.push_back(c.top);
                        bottoms.push_back(c.bottom);
                        depths.push_back(c.depth);
                        us.push_back(c.u);
                    }
                }
                if (queued)
                    QueueShownColumns(xs.data(), tops.data(), bottoms.data(), depths.data(), us.data(),
                                      static_cast<i32>(xs.size()), textures[w]);
            }
            if (queued) DrawQueuedColumns();
        };
        draw(false);
        std::copy(BackBuffer, BackBuffer + FrameSize, alone.begin());
        std::copy(std::begin(ColumnDepth), std::end(ColumnDepth), aloneDepth.begin());
        for (const FillMode& mode : FillModes) {
            FillingAs filling(mode);
            draw(true);
            ASSERT_EQ(0, std::memcmp(BackBuffer, alone.data(), FrameSize)) << mode.name;
            ASSERT_TRUE(std::equal(aloneDepth.begin(), aloneDepth.end(), ColumnDepth));
        }
    }
    EXPECT_GT(goneOn, 100);
}

}  // namespace
