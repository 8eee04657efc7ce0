// A wall column that passed the column primitive's tests, clipped to the
// screen and waiting in the queue to be filled; and its rows filled the
// plain way, a byte a row, which every faster fill falls back on.
#pragma once

#include "assets/texture_library.h"
#include "platform/arith.h"
#include "render/column_drawing.h"

struct QueuedColumn {
    i32 x, top, bottom;
    i32 acc, step;  // texture row of the first drawn row, and per row, in 1/256 rows
    i32 u;          // texture column
    const u8* texture;
};

// The texture position of row y of column c, in 1/256 rows.
inline u32 AccAt(const QueuedColumn& c, i32 y) {
    return static_cast<u32>(c.acc) + static_cast<u32>(y - c.top) * static_cast<u32>(c.step);
}

// Where a stretch of 16 texels of a texture row that takes texture column u
// starts: at u, or as near it as keeps the stretch inside the row.
inline i32 StretchStart(i32 u) { return u < TextureSize - 16 ? u : TextureSize - 16; }

// Rows y0 to y1 of one column, a byte a row.
inline void FillColumnRows(const QueuedColumn& c, i32 y0, i32 y1) {
    const u8* texels = c.texture + c.u;
    u32 step = static_cast<u32>(c.step);
    u32 acc = AccAt(c, y0);
    u8* pixel = &BackBuffer[y0 * ScreenWidth + c.x];
    for (i32 y = y0; y <= y1; ++y) {
        *pixel = texels[acc >> 8 << 7];
        pixel += ScreenWidth;
        acc += step;
    }
}

// The rows of the m columns from c above top and below bottom, where a fill
// that covers only the rows they all share leaves them.
inline void FillRowsOutside(const QueuedColumn* c, i32 m, i32 top, i32 bottom) {
    for (i32 l = 0; l < m; ++l) {
        if (c[l].top < top) FillColumnRows(c[l], c[l].top, top - 1);
        if (c[l].bottom > bottom) FillColumnRows(c[l], bottom + 1, c[l].bottom);
    }
}
