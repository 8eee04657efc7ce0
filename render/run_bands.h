// Narrow runs side by side, as a wall seen at a slant close up makes them,
// filled together as one band of up to 16 columns.
#pragma once

#include "render/queued_column.h"
#include "render/vector_ops.h"

#if PILLARS_ROWS_VECTOR
inline constexpr i32 BandRunsMost = 8;
inline constexpr i32 BandRunsBelow = 8;  // runs as wide as this go by windows

// The g runs from queue entry c on (with the widths in n) as a band, and
// true; or false, drawing nothing, when they have no rows in common or a
// run's texture columns lie 16 or more apart.
PILLARS_VECTOR bool FillBand(const QueuedColumn* c, const i32* n, i32 g);

// Fills the band of narrow runs that starts at queue entry c, where runs[i]
// is how many columns the run from entry c + i has and left how many
// entries the queue has from c on; returns how many columns it filled, or
// 0, drawing nothing, when they make no band: two to BandRunsMost runs
// side by side, each narrower than BandRunsBelow, 16 columns in all.
inline i32 FillBandFrom(const QueuedColumn* c, const i32* runs, i32 left) {
    i32 widths[BandRunsMost], g = 0, m = 0;
    while (g < BandRunsMost && m < left && runs[m] < BandRunsBelow && m + runs[m] <= 16 &&
           (m == 0 || c[m].x == c[m - 1].x + 1)) {
        widths[g++] = runs[m];
        m += runs[m];
    }
    return g >= 2 && FillBand(c, widths, g) ? m : 0;
}
#endif
