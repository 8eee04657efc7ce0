#include "render/wall_pass.h"

#include "render/column_drawing.h"
#include "render/projection.h"
#include "render/ray_table.h"
#include "render/texture_column.h"
#include "world/level.h"

void DrawWall(i16 w) {
    const Wall& v = ViewWalls[w];
    // An endpoint exactly at the eye's depth cannot be projected; the wall
    // sits out this frame rather than use values from another wall.
    if (v.Y1 == EyeOffset || v.Y2 == EyeOffset) return;

    i16 screenX1, top1, screenX2, top2, bottom2, bottom1;
    ProjectWall(w, screenX1, top1, screenX2, top2, bottom2, bottom1);
    i16 y1 = Low16(v.Y1);
    i16 y2 = Low16(v.Y2);
    u8 texture = WorldWalls[w].Texture;

    if (screenX2 < 0) return;               // wholly left of the screen
    if (screenX1 > ScreenWidth - 1) return;  // wholly right of it
    i32 n = screenX2 - screenX1 + 1;
    if (n < 1) return;  // seen from behind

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

    // The columns that will be drawn, then their texture columns, then the
    // columns themselves. A wall covers each screen column once, so what
    // the depth buffer holds for a column does not change before it is
    // queued.
    i16 xs[ScreenWidth], tops[ScreenWidth], bottoms[ScreenWidth], depths[ScreenWidth];
    i32 count = 0;
    for (; x <= last; ++x) {
        // The near test compares depth*128 with the eye offset itself, so the
        // wall is cut about 4.33 units on the eye's side of the plane. Only a
        // column that passes and that the column primitive would draw uses
        // its texture column, so only such a column asks for it.
        if (depthAcc > EyeOffset) {
            i16 top = Low16(Sar32(topAcc, 7)), bottom = Low16(Sar32(bottomAcc, 7));
            i16 depth = Low16(Div32(depthAcc, 128));
            if (WallColumnShows(static_cast<i16>(x), top, bottom, depth)) {
                xs[count] = static_cast<i16>(x);
                tops[count] = top;
                bottoms[count] = bottom;
                depths[count] = depth;
                ++count;
            }
        }
        topAcc = Add32(topAcc, topInc);
        bottomAcc = Add32(bottomAcc, bottomInc);
        depthAcc = Add32(depthAcc, depthInc);
    }
    i64 columns[ScreenWidth];
    WallTextureColumns(w, xs, count, columns);
    for (i32 i = 0; i < count; ++i) {
        i64 u = columns[i];
        if (u > 127) u = 127;
        if (u < 0) u = 0;
        QueueWallColumn(xs[i], tops[i], bottoms[i], depths[i], static_cast<i16>(u), texture);
    }
    DrawQueuedColumns();
}

void DrawAllWalls() {
    for (i16 w = 1; w <= WallCount; ++w) DrawWall(w);
}
