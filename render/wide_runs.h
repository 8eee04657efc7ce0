// Runs of neighbouring columns that walk their textures alike, filled row
// by row from whole texture rows, 64 columns to a store.
#pragma once

#include "render/queued_column.h"
#include "render/wide_ops.h"

#if PILLARS_ROWS_WIDE
inline constexpr i32 WideWindowsTogether = 4;

// Up to WideWindowsTogether of a run's windows, the 64-column stretches of
// the frame's lines it covers, laid out to go down its rows together.
struct WideRunPart {
    alignas(64) u8 lanes[WideWindowsTogether][64];  // the texture column each column of a window takes
    WideMask masks[WideWindowsTogether];             // the columns of each window the run covers
    const QueuedColumn* c;                           // the part's first column
    i32 windows;
};

// The parts of the run of the n queued columns from first (the same rows
// and texture rows, one column right of the one before) into parts, at
// most n / 64 + 2 of them; returns how many, or 0 when its columns take
// more than one texture.
i32 PlanRunWide(const QueuedColumn* first, i32 n, WideRunPart* parts);

// Rows y0 to y1 of a part, those its run covers.
PILLARS_WIDE void FillRunPartWide(const WideRunPart& part, i32 y0, i32 y1);

// The whole run at once, and true; false, drawing nothing, when its columns
// take more than one texture.
PILLARS_WIDE bool FillRunWide(const QueuedColumn* first, i32 n);
#endif
