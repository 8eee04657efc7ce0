// Columns side by side with rows of their own, as a wall seen at a slant
// close up makes them, filled down the columns 64 rows at a time from the
// texture turned on its side.
#pragma once

#include "render/queued_column.h"
#include "render/wide_ops.h"

#if PILLARS_ROWS_WIDE
inline constexpr i32 WideBlockColumns = 16;  // a block has at most this many columns

// Fills the m columns from c (up to WideBlockColumns, side by side) and
// returns true, or returns false without drawing when they are not a
// block: other textures, or a span under 128 rows.
PILLARS_WIDE bool FillBlockWide(const QueuedColumn* c, i32 m);

// Forgets the texture turned on its side; the next block turns its own
// again. The queue calls it before it fills, so that a texture changed
// since the last fill is never read from an old copy.
void ForgetSideTexture();
#endif
