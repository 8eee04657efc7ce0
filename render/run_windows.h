// Runs of neighbouring columns that walk their textures alike, filled row
// by row, 16 columns to a store.
#pragma once

#include "render/queued_column.h"
#include "render/vector_ops.h"

#if PILLARS_ROWS_VECTOR
// The run of the n queued columns from first (the same rows and texture
// rows, one column right of the one before).
PILLARS_VECTOR void FillRunWindows(const QueuedColumn* first, i32 n);
#endif
