// The wall pass written down plainly, for the tests.
#pragma once

#include <algorithm>

#include "platform/arith.h"
#include "render/column_drawing.h"
#include "render/texture_column.h"
#include "render/wall_pass.h"
#include "world/level.h"

// The rasterizer's columns, one DrawWallColumn each with its own texture
// column, as the wall pass is written down: the frame the queued, grouped
// filling and the texture columns taken together must come to. The
// columns are stepped by WalkWallColumns, the wall pass's own stepping,
// which the DrawWall tests hold to values worked out by hand.
inline void DrawWallColumnByColumn(i16 w) {
    WalkWallColumns(w, [&](i16 x, i16 top, i16 bottom, i16 depth) {
        i64 u = std::clamp<i64>(WallTextureColumn(x, w), 0, 127);
        DrawWallColumn(x, top, bottom, depth, static_cast<i16>(u), WorldWalls[w].Texture);
    });
}
