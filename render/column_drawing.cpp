#include "render/column_drawing.h"

#include "assets/texture_library.h"

alignas(4) u8 BackBuffer[FrameSize];
i16 ColumnDepth[ScreenWidth];

namespace {

// A column that passed its tests, clipped to the screen, waiting to be
// filled.
struct QueuedColumn {
    i32 x, top, bottom;
    i32 acc, step;  // texture row of the first drawn row, and per row, in 1/256 rows
    const u8* texels;
};

QueuedColumn Queue[ScreenWidth];
i32 QueueLength = 0;

// Up to this many neighbouring columns that walk their textures alike are
// filled together, row by row: one pass down the frame instead of several,
// each row's bytes written side by side.
constexpr i32 RunLimit = 8;

void FillRun(const QueuedColumn* first, i32 n) {
    const u8* texels[RunLimit];
    for (i32 j = 0; j < n; ++j) texels[j] = first[j].texels;
    u32 acc = static_cast<u32>(first->acc);
    u32 step = static_cast<u32>(first->step);
    u8* pixel = &BackBuffer[first->top * ScreenWidth + first->x];
    for (i32 y = first->top; y <= first->bottom; ++y) {
        u32 row = acc >> 8 << 7;
        for (i32 j = 0; j < n; ++j) pixel[j] = texels[j][row];
        pixel += ScreenWidth;
        acc += step;
    }
}

void FillColumn(const QueuedColumn& c) {
    const u8* texels = c.texels;
    u32 acc = static_cast<u32>(c.acc);
    u32 step = static_cast<u32>(c.step);
    u8* pixel = &BackBuffer[c.top * ScreenWidth + c.x];
    for (i32 y = c.top; y <= c.bottom; ++y) {
        *pixel = texels[acc >> 8 << 7];
        pixel += ScreenWidth;
        acc += step;
    }
}

}  // namespace

void ClearColumnDepth() {
    for (i16& d : ColumnDepth) d = 32767;
}

bool WallColumnShows(i16 x, i16 top, i16 bottom, i16 depth) {
    if (bottom < 0) return false;              // wholly above the screen
    if (top > ScreenHeight - 1) return false;  // wholly below it
    if (depth >= ColumnDepth[x]) return false;  // not strictly nearer
    return top <= bottom;                      // not an empty span
}

void QueueWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture) {
    if (!WallColumnShows(x, top, bottom, depth)) return;

    // The texture's 128 rows spread over the whole unclipped span, in
    // 1/256 of a row per screen row.
    i32 step = 32768 / (bottom - top + 1);
    i32 acc = 0;
    if (top < 0) {
        // Rows above the screen advance the texture as if drawn.
        acc = step * -top;
        top = 0;
    }
    if (bottom > ScreenHeight - 1) bottom = ScreenHeight - 1;

    if (QueueLength == ScreenWidth) DrawQueuedColumns();
    Queue[QueueLength++] =
        QueuedColumn{x, top, bottom, acc, step, &TextureLibrary[texture * TextureSize * TextureSize + u]};
    ColumnDepth[x] = depth;
}

void DrawQueuedColumns() {
    // Queued columns are filled in their order; a run only joins columns
    // side by side, which share no pixel.
    for (i32 i = 0; i < QueueLength;) {
        const QueuedColumn& c = Queue[i];
        i32 n = 1;
        while (n < RunLimit && i + n < QueueLength) {
            const QueuedColumn& d = Queue[i + n];
            if (d.x != c.x + n || d.top != c.top || d.bottom != c.bottom || d.acc != c.acc || d.step != c.step) break;
            ++n;
        }
        if (n == 1) FillColumn(c);
        else FillRun(&c, n);
        i += n;
    }
    QueueLength = 0;
}

void DrawWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture) {
    QueueWallColumn(x, top, bottom, depth, u, texture);
    DrawQueuedColumns();
}
