// Columns side by side with rows of their own, as a wall close up seen at a
// slant makes them, filled down the columns 16 rows at a time.
#pragma once

#include "render/queued_column.h"
#include "render/vector_ops.h"

#if PILLARS_ROWS_VECTOR
inline constexpr i32 BlockRunsBelow = 4;  // runs in a block are narrower than this
inline constexpr i32 BlockRunsLeast = 5;  // and there are this many of them

// Fills the block of the m columns from c and returns true, or returns
// false without drawing when they are not one: other textures, texture
// columns 64 or more apart, a span under 128 rows, fewer than 16 rows that
// all the columns cover.
PILLARS_VECTOR bool FillBlock(const QueuedColumn* c, i32 m);

// Fills the block of narrow runs that starts at queue entry c, where
// runs[i] is how many columns the run from entry c + i has and left how
// many entries the queue has from c on; returns how many columns it
// filled, or 0, drawing nothing, when they make no block: at least
// BlockRunsLeast runs side by side, each narrower than BlockRunsBelow, up
// to 16 columns of them.
inline i32 FillBlockFrom(const QueuedColumn* c, const i32* runs, i32 left) {
    if (runs[0] >= BlockRunsBelow) return 0;
    i32 m = runs[0], parts = 1;
    while (m < 16 && m < left && c[m].x == c[m - 1].x + 1 && runs[m] < BlockRunsBelow) {
        m += runs[m];
        ++parts;
    }
    if (m > 16) m = 16;
    return parts >= BlockRunsLeast && FillBlock(c, m) ? m : 0;
}
#endif
