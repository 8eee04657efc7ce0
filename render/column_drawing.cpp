#include "render/column_drawing.h"

#include "assets/texture_library.h"
#include "render/queued_column.h"
#include "render/run_bands.h"
#include "render/run_windows.h"
#include "render/slant_blocks.h"
#include "render/vector_ops.h"

alignas(4) u8 BackBuffer[FrameSize];
i16 ColumnDepth[ScreenWidth];
bool FillBytesOnly = false;

namespace {

QueuedColumn Queue[ScreenWidth];
i32 QueueLength = 0;
// Runs[i]: how many columns the run that starts at queue entry i has from
// there, a run being neighbouring queued columns, each one column right of
// the one before it, with the same rows and texture rows.
i32 Runs[ScreenWidth];

// The tests of DrawWallColumn, the clipping and the depth update; false
// when the column draws nothing.
bool PrepareColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture, QueuedColumn& c) {
    if (!WallColumnShows(x, top, bottom, depth)) return false;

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
    c = QueuedColumn{x, top, bottom, acc, step, u, &TextureLibrary[texture * TextureSize * TextureSize]};
    ColumnDepth[x] = depth;
    return true;
}

// One column, a byte a row.
void FillColumn(const QueuedColumn& c) { FillColumnRows(c, c.top, c.bottom); }

#if PILLARS_ROWS_VECTOR
bool VectorRows() { return VectorInstructionsAtHand() && !FillBytesOnly; }
#endif

// A run a byte a column, row by row.
void FillRunBytes(const QueuedColumn* first, i32 n) {
    u32 acc = static_cast<u32>(first->acc);
    u32 step = static_cast<u32>(first->step);
    u8* pixel = &BackBuffer[first->top * ScreenWidth + first->x];
    for (i32 y = first->top; y <= first->bottom; ++y) {
        u32 row = acc >> 8 << 7;
        for (i32 j = 0; j < n; ++j) pixel[j] = first[j].texture[row + first[j].u];
        pixel += ScreenWidth;
        acc += step;
    }
}

void FillRun(const QueuedColumn* first, i32 n) {
#if PILLARS_ROWS_VECTOR
    if (VectorRows()) {
        FillRunWindows(first, n);
        return;
    }
#endif
    FillRunBytes(first, n);
}

void FindRuns() {
    for (i32 i = QueueLength - 1; i >= 0; --i) {
        const QueuedColumn& c = Queue[i];
        const QueuedColumn* d = i + 1 < QueueLength ? &Queue[i + 1] : nullptr;
        bool joined = d && d->x == c.x + 1 && d->top == c.top && d->bottom == c.bottom && d->acc == c.acc &&
                      d->step == c.step;
        Runs[i] = joined ? Runs[i + 1] + 1 : 1;
    }
}

// Fills the queued columns from entry i on that go together: a block of
// narrow runs, a band of them, a run, or one column alone; returns how
// many it filled.
i32 FillFrom(i32 i) {
#if PILLARS_ROWS_VECTOR
    if (VectorRows()) {
        i32 filled = FillBlockFrom(&Queue[i], &Runs[i], QueueLength - i);
        if (filled == 0) filled = FillBandFrom(&Queue[i], &Runs[i], QueueLength - i);
        if (filled > 0) return filled;
    }
#endif
    i32 n = Runs[i];
    if (n == 1) FillColumn(Queue[i]);
    else FillRun(&Queue[i], n);
    return n;
}

}  // namespace

void ClearColumnDepth() {
    for (i16& d : ColumnDepth) d = EmptyDepth;
}

void QueueWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture) {
    if (QueueLength == ScreenWidth) DrawQueuedColumns();
    if (PrepareColumn(x, top, bottom, depth, u, texture, Queue[QueueLength])) ++QueueLength;
}

void DrawQueuedColumns() {
    FindRuns();
    // Queued columns are filled in their order; a run, a band and a block
    // only join columns side by side, which share no pixel.
    for (i32 i = 0; i < QueueLength;) i += FillFrom(i);
    QueueLength = 0;
}

void DrawWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture) {
    DrawQueuedColumns();
    QueuedColumn c;
    if (PrepareColumn(x, top, bottom, depth, u, texture, c)) FillColumn(c);
}
