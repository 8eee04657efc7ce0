// Columns side by side with rows of their own, as a wall seen at a slant
// close up makes them, filled down the columns 64 rows at a time from the
// texture turned on its side.
#pragma once

#include "render/queued_column.h"
#include "render/wide_ops.h"

#if PILLARS_ROWS_WIDE
inline constexpr i32 WideBlockColumns = 64;  // a block has at most this many columns

// Whether the m columns from c (side by side, all in one 64-column stretch
// of the frame lines) are a block: one texture, and spans of 128 rows or
// more. If so, the parts of the texture that they show are turned on their
// side, for the fills below, until ForgetSideTexture.
PILLARS_WIDE bool PlanBlockWide(const QueuedColumn* c, i32 m);

// Rows y0 to y1 of the block of the m columns from c, those its columns
// cover, once PlanBlockWide has said it is one.
PILLARS_WIDE void FillBlockRowsWide(const QueuedColumn* c, i32 m, i32 y0, i32 y1);

// The block's rows at once, and true; false, drawing nothing, when the
// columns are not one.
PILLARS_WIDE bool FillBlockWide(const QueuedColumn* c, i32 m);

// Forgets the textures turned on their side; the next block turns what it
// needs again. The queue calls it before it fills, so that a texture
// changed since the last fill is never read from an old copy; but while
// they are kept (the wall pass keeps them: the textures do not change
// during it), what was turned stays for the next queue.
void ForgetSideTexture();
void KeepTexturesTurned(bool keep);
#endif
