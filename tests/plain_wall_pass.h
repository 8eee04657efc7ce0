// The wall pass written down plainly, for the tests: each wall's columns
// one DrawWallColumn each, with WallTextureColumn asked for every column.
// The frame that the queued, grouped filling of DrawAllWalls must come to.
#pragma once

#include <algorithm>

#include "platform/arith.h"
#include "render/column_drawing.h"
#include "render/projection.h"
#include "render/ray_table.h"
#include "render/texture_column.h"
#include "world/level.h"

inline void DrawWallColumnByColumn(i16 w) {
    const Wall& v = ViewWalls[w];
    if (v.Y1 == EyeOffset || v.Y2 == EyeOffset) return;
    i16 screenX1, top1, screenX2, top2, bottom2, bottom1;
    ProjectWall(w, screenX1, top1, screenX2, top2, bottom2, bottom1);
    if (screenX2 < 0 || screenX1 > 639) return;
    i32 n = screenX2 - screenX1 + 1;
    if (n < 1) return;
    i16 y1 = Low16(v.Y1), y2 = Low16(v.Y2);
    i32 topInc = Div32((top2 - top1) * 128, n), bottomInc = Div32((bottom2 - bottom1) * 128, n);
    i32 depthInc = Div32((y2 - y1) * 128, n);
    i32 topAcc = top1 * 128, bottomAcc = bottom1 * 128, depthAcc = y1 * 128;
    for (i32 x = screenX1; x <= std::min<i32>(screenX2, 639); ++x) {
        if (x >= 0) {
            i64 u = std::clamp<i64>(WallTextureColumn(static_cast<i16>(x), w), 0, 127);
            if (depthAcc > EyeOffset)
                DrawWallColumn(static_cast<i16>(x), Low16(topAcc >> 7), Low16(bottomAcc >> 7), Low16(Div32(depthAcc, 128)),
                               static_cast<i16>(u), WorldWalls[w].Texture);
        }
        topAcc = Add32(topAcc, topInc);
        bottomAcc = Add32(bottomAcc, bottomInc);
        depthAcc = Add32(depthAcc, depthInc);
    }
}
