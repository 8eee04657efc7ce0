// Runs of neighbouring columns that walk their textures alike, filled row
// by row from whole texture rows, 64 columns to a store.
#pragma once

#include "render/queued_column.h"
#include "render/wide_ops.h"

#if PILLARS_ROWS_WIDE
// The run of the n queued columns from first (the same rows and texture
// rows, one column right of the one before), and true; false, drawing
// nothing, when its columns take more than one texture.
PILLARS_WIDE bool FillRunWide(const QueuedColumn* first, i32 n);
#endif
