/*
 * Checks the sine and cosine that BuildRayTable stores for each screen column, as integers scaled
 * by 32768. Chosen entries are compared with fixed numbers, the full table with a fresh
 * calculation, and its shape with symmetry and ordering rules. Every test builds the table itself,
 * so none depends on another having run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/ray_table.h"

namespace {

TEST(BuildRayTable, EyeOffsetIsTheTruncatedFocalLength) {
    BuildRayTable();
    EXPECT_EQ(EyeOffset, -554);
}

TEST(BuildRayTable, SelectedEntries) {
    BuildRayTable();
    struct Row {
        int column;
        i32 raySin, rayCos;
    };
    // Values are cut toward zero: column 319 has a sine near -59.15 and holds -59, mirroring the
    // 59 of column 321.
    const Row rows[] = {
        {0, -16389, 28374}, {1, -16351, 28396}, {160, -9092, 31481}, {319, -59, 32767},
        {320, 0, 32768},    {321, 59, 32767},   {426, 6157, 32184},  {480, 9092, 31481},
        {539, 12046, 30473}, {639, 16351, 28396},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.column);
        EXPECT_EQ(RayTable[r.column].RaySin, r.raySin);
        EXPECT_EQ(RayTable[r.column].RayCos, r.rayCos);
    }
}

// The whole table as extended precision gives it.
TEST(BuildRayTable, EveryEntryIsTheExtendedPrecisionOne) {
    BuildRayTable();
    for (int i = 0; i < ScreenWidth; ++i) {
        long double q = static_cast<long double>(i - 320) / 554;
        // The angle is rounded to float before the sine and cosine are taken; skipping that could
        // shift a truncated result by one.
        float a = static_cast<float>(std::atan2(q, 1.0L));
        ASSERT_EQ(RayTable[i].RayCos, TruncToI32(std::cos(static_cast<long double>(a)) * 32768)) << i;
        ASSERT_EQ(RayTable[i].RaySin, TruncToI32(std::sin(static_cast<long double>(a)) * 32768)) << i;
    }
}

TEST(BuildRayTable, WholeTableShape) {
    BuildRayTable();
    for (int i = 1; i < ScreenWidth; ++i) EXPECT_GT(RayTable[i].RaySin, RayTable[i - 1].RaySin) << i;
    // Column 0 has no mirror partner, since 320 + 320 lies past the last column, 639.
    for (int k = 1; k <= 319; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(RayTable[320 - k].RayCos, RayTable[320 + k].RayCos);
        EXPECT_EQ(RayTable[320 - k].RaySin, -RayTable[320 + k].RaySin);
    }
    for (int i = 0; i < ScreenWidth; ++i) {
        // Four columns from the middle the scaled cosine is about 32767.15, at five about
        // 32766.67, so truncation gives 32767 only up to four.
        bool nearMiddle = (i >= 316 && i <= 324 && i != 320);
        if (nearMiddle) {
            EXPECT_EQ(RayTable[i].RayCos, 32767) << i;
        } else if (i != 320) {
            EXPECT_LT(RayTable[i].RayCos, 32767) << i;
        }
    }
}

}  // namespace
