// The wall rasterizer: projects each wall, walks its screen columns and hands
// them to the column primitive.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/arith.h"
#include "render/projection.h"
#include "render/ray_table.h"
#include "world/level.h"

// Of the columns 0 to count from a wall's first column on screen, where
// its depth accumulator starts at depthAcc and steps by depthInc, those
// that pass the near test: the stretch from to to (none when from > to).
// False when the accumulator may wrap over these columns: only then is it
// no straight line, and the test has to go column by column.
inline bool NearColumns(i32 depthAcc, i32 depthInc, i32 count, i32& from, i32& to) {
    i64 d = depthAcc, step = depthInc, e = EyeOffset;
    i64 end = d + step * count;
    if (end < INT32_MIN || end > INT32_MAX) return false;
    from = 0;
    to = count;
    if (step > 0 && d <= e) from = static_cast<i32>(std::min<i64>((e - d) / step + 1, count + i64{1}));
    if (step == 0 && d <= e) from = count + 1;
    if (step < 0) to = d <= e ? -1 : static_cast<i32>(std::min<i64>((d - e - 1) / -step, count));
    return true;
}

// Walks the screen columns of wall w as the wall pass draws them. The wall
// is dropped, and false returned, when an endpoint lies exactly at the eye's
// depth, when it lies wholly off screen or when it is seen from behind.
// Otherwise its top row, bottom row and depth are stepped from left to right
// across the columns it covers on screen, and column(x, top, bottom, depth)
// is called for each one that passes the near test; whether the column
// shows is the caller's to decide. The wall pass draws what it is given;
// the overhead map walks the same columns to find which wall a column shows.
template <typename Column>
inline bool WalkWallColumns(i16 w, Column&& column) {
    const Wall& v = ViewWalls[w];
    // An endpoint exactly at the eye's depth cannot be projected; the wall
    // sits out this frame rather than use values from another wall.
    if (v.Y1 == EyeOffset || v.Y2 == EyeOffset) return false;

    i16 screenX1, top1, screenX2, top2, bottom2, bottom1;
    ProjectWall(w, screenX1, top1, screenX2, top2, bottom2, bottom1);
    i16 y1 = Low16(v.Y1);
    i16 y2 = Low16(v.Y2);

    if (screenX2 < 0) return false;               // wholly left of the screen
    if (screenX1 > ScreenWidth - 1) return false;  // wholly right of it
    i32 n = screenX2 - screenX1 + 1;
    if (n < 1) return false;  // seen from behind

    // Accumulators in 1/128 units. The divisor is the column count, so they
    // stop one step short of endpoint 2.
    i32 topInc = Div32((top2 - top1) * 128, n);
    i32 bottomInc = Div32((bottom2 - bottom1) * 128, n);
    i32 depthInc = Div32((y2 - y1) * 128, n);
    i32 topAcc = top1 * 128;
    i32 bottomAcc = bottom1 * 128;
    i32 depthAcc = y1 * 128;

    i32 x = screenX1;
    if (x < 0) {
        // Columns left of the screen advance the accumulators undrawn.
        i32 skipped = -x;
        topAcc = Wrap32(topAcc + static_cast<i64>(topInc) * skipped);
        bottomAcc = Wrap32(bottomAcc + static_cast<i64>(bottomInc) * skipped);
        depthAcc = Wrap32(depthAcc + static_cast<i64>(depthInc) * skipped);
        x = 0;
    }
    i32 last = screenX2 < ScreenWidth - 1 ? screenX2 : ScreenWidth - 1;

    // The near test compares depth*128 with the eye offset itself, so the
    // wall is cut about 4.33 units on the eye's side of the plane.
    i32 from, to;
    if (NearColumns(depthAcc, depthInc, last - x, from, to)) {
        // The columns that pass are one stretch: those before it are
        // stepped over at once and those after it not walked at all.
        topAcc = Wrap32(topAcc + static_cast<i64>(topInc) * from);
        bottomAcc = Wrap32(bottomAcc + static_cast<i64>(bottomInc) * from);
        depthAcc = Wrap32(depthAcc + static_cast<i64>(depthInc) * from);
        for (i32 k = from; k <= to; ++k) {
            i16 top = Low16(Sar32(topAcc, 7)), bottom = Low16(Sar32(bottomAcc, 7));
            i16 depth = Low16(Div32(depthAcc, 128));
            column(static_cast<i16>(x + k), top, bottom, depth);
            topAcc = Add32(topAcc, topInc);
            bottomAcc = Add32(bottomAcc, bottomInc);
            depthAcc = Add32(depthAcc, depthInc);
        }
        return true;
    }
    for (; x <= last; ++x) {
        if (depthAcc > EyeOffset) {
            i16 top = Low16(Sar32(topAcc, 7)), bottom = Low16(Sar32(bottomAcc, 7));
            i16 depth = Low16(Div32(depthAcc, 128));
            column(static_cast<i16>(x), top, bottom, depth);
        }
        topAcc = Add32(topAcc, topInc);
        bottomAcc = Add32(bottomAcc, bottomInc);
        depthAcc = Add32(depthAcc, depthInc);
    }
    return true;
}

void DrawWall(i16 w);
void DrawAllWalls();
