#include "render/wall_pass.h"

#include "render/column_drawing.h"
#include "render/texture_column.h"

namespace {

bool WallPassRuns = false;  // DrawAllWalls is drawing

}  // namespace

void DrawWall(i16 w) {
    // The columns that will be drawn, then their texture columns, then the
    // columns themselves. A wall covers each screen column once, so what
    // the depth buffer holds for a column does not change before it is
    // queued. Only a column that the column primitive would draw uses its
    // texture column, so only such a column asks for it.
    i16 xs[ScreenWidth], tops[ScreenWidth], bottoms[ScreenWidth], depths[ScreenWidth];
    i32 count = 0;
    bool walked = WalkWallColumns(w, [&](i16 x, i16 top, i16 bottom, i16 depth) {
        if (!WallColumnShows(x, top, bottom, depth)) return;
        xs[count] = x;
        tops[count] = top;
        bottoms[count] = bottom;
        depths[count] = depth;
        ++count;
    });
    if (!walked) return;

    i64 columns[ScreenWidth];
    WallTextureColumns(w, xs, count, columns);
    QueueShownColumns(xs, tops, bottoms, depths, columns, count, WorldWalls[w].Texture);
    if (!WallPassRuns) DrawQueuedColumns();
}

void DrawAllWalls() {
    // The walls' columns wait in the queue until a column comes a second
    // time or the last wall is queued: walls side by side (a pillar's, say)
    // are filled together.
    HoldTextures(true);
    WallPassRuns = true;
    for (i16 w = 1; w <= WallCount; ++w) DrawWall(w);
    WallPassRuns = false;
    DrawQueuedColumns();
    HoldTextures(false);
}
