// Which texture column of a wall a screen column shows, by intersecting the
// column's ray with the wall's line.
#pragma once

#include "platform/arith.h"

// The texture column, returned in full (the caller limits it to 0..127);
// 255 when the ray runs parallel to the wall.
i64 WallTextureColumn(i16 x, i16 w);

// WallTextureColumn(xs[i], w) into columns[i] for count screen columns of
// one wall: the same values, worked out several at a time.
void WallTextureColumns(i16 w, const i16* xs, i32 count, i64* columns);

// For the tests: WallTextureColumns without the vector instructions it
// uses where the processor has them.
extern bool TextureColumnsPlainly;
