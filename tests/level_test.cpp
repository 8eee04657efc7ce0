/*
 * Checks the wall table that BuildLevel writes into the global WorldWalls, read from index 1.
 * Chosen rows are compared with known numbers, then whole groups are checked for closed rings and
 * for the texture columns their walls take. Each test calls BuildLevel before it reads the table,
 * so it can run alone.
 */
#include <gtest/gtest.h>

#include "world/level.h"

namespace {

struct Row {
    int wall;
    i32 x1, y1, x2, y2;
    int uStart, uEnd, texture;
};

// Rows of the finished level that pin down each group's formula.
const Row TellingRows[] = {
    {1, 390, 1471, 765, 1386, 0, 127, 0},
    {7, 1962, 293, 2000, 0, 0, 127, 0},
    {8, 2000, 0, 1962, -293, 0, 127, 0},
    {16, 0, -1500, -390, -1471, 0, 127, 0},
    {32, 0, 1500, 390, 1471, 0, 127, 0},
    {33, 542, 542, 523, 555, 7, 0, 1},
    {40, 477, 445, 500, 440, 63, 56, 1},
    {48, 523, 555, 500, 560, 127, 120, 1},
    {49, 1042, 542, 1023, 555, 7, 0, 2},
    {65, 1042, -958, 1023, -945, 7, 0, 3},
    {80, 1023, -945, 1000, -940, 127, 120, 3},
    {81, -427, -1032, -420, -1007, 6, 0, 3},
    {90, -578, -980, -580, -1007, 69, 63, 3},
    {99, -420, -1007, -422, -980, 132, 126, 3},
    {100, -427, -1032, -420, -1007, 139, 133, 3},
};

TEST(BuildLevel, TellingRows) {
    BuildLevel();
    for (const Row& r : TellingRows) {
        SCOPED_TRACE(r.wall);
        const Wall& w = WorldWalls[r.wall];
        EXPECT_EQ(w.X1, r.x1);
        EXPECT_EQ(w.Y1, r.y1);
        EXPECT_EQ(w.X2, r.x2);
        EXPECT_EQ(w.Y2, r.y2);
        EXPECT_EQ(w.UStart, r.uStart);
        EXPECT_EQ(w.UEnd, r.uEnd);
        EXPECT_EQ(w.Texture, r.texture);
    }
}

// The room runs clockwise (each wall's second endpoint starts the next);
// pillars run the other way (each wall's first endpoint ends the next).
TEST(BuildLevel, RingsAreClosed) {
    BuildLevel();
    struct Group {
        int first, last;
        bool pillar;
    };
    // The last ring ends at 99, because wall 100 has the same endpoints as wall 81 and does not
    // continue the ring.
    const Group groups[] = {{1, 32, false}, {33, 48, true}, {49, 64, true}, {65, 80, true}, {81, 99, true}};
    for (const Group& g : groups) {
        for (int i = g.first; i <= g.last; ++i) {
            SCOPED_TRACE(i);
            // The last wall is paired with the first to check the closing corner: wall 48 starts
            // where wall 33 ends, at (523, 555).
            int next = i == g.last ? g.first : i + 1;
            const Wall& a = WorldWalls[i];
            const Wall& b = WorldWalls[next];
            if (g.pillar) {
                EXPECT_EQ(a.X1, b.X2);
                EXPECT_EQ(a.Y1, b.Y2);
            } else {
                EXPECT_EQ(a.X2, b.X1);
                EXPECT_EQ(a.Y2, b.Y1);
            }
        }
    }
    EXPECT_EQ(WorldWalls[48].X1, 523);
    EXPECT_EQ(WorldWalls[48].Y1, 555);
    EXPECT_EQ(WorldWalls[99].X1, -420);
    EXPECT_EQ(WorldWalls[99].Y1, -1007);
}

TEST(BuildLevel, PillarRangesAndTextures) {
    BuildLevel();
    for (int i = 33; i <= 80; ++i) {
        SCOPED_TRACE(i);
        // Columns count anew from each pillar's first wall, 16 walls of 8 making 128. UStart is
        // the larger end: wall 50 runs from 15 down to 8.
        int base = i < 49 ? 33 : i < 65 ? 49 : 65;
        EXPECT_EQ(WorldWalls[i].UEnd, 8 * (i - base));
        EXPECT_EQ(WorldWalls[i].UStart, 8 * (i - base) + 7);
    }
    // Twenty walls of 7 make 140, so the columns run on past 127: wall 100 spans 139 down to 133.
    for (int i = 81; i <= 100; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(WorldWalls[i].UEnd, 7 * (i - 81));
        EXPECT_EQ(WorldWalls[i].UStart, 7 * (i - 81) + 6);
    }
    for (int i = 1; i <= WallCount; ++i) EXPECT_LT(WorldWalls[i].Texture, 4) << i;
}

}  // namespace
