// The off-screen frame, the per-column depth buffer and the textured column
// primitive that writes every wall pixel.
#pragma once

#include "platform/arith.h"
#include "render/ray_table.h"

inline constexpr i32 FrameSize = ScreenWidth * ScreenHeight;

// Palette indices, row by row from the top: pixel (x, y) is at y*640 + x.
// Aligned to the cache line: the fills store whole 64-byte lines of it.
alignas(64) extern u8 BackBuffer[FrameSize];
// What ColumnDepth holds for a column that nothing has been drawn in.
inline constexpr i16 EmptyDepth = 32767;
// Depth of the wall column last drawn in each screen column; EmptyDepth
// where none is.
extern i16 ColumnDepth[ScreenWidth];

void ClearColumnDepth();
// While held (the wall pass holds them), the textures do not change, and
// what the fills make of them is kept from one queue to the next.
void HoldTextures(bool held);
void DrawWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture);
// Whether DrawWallColumn with these values would draw (and so change)
// anything, whatever its texture column and texture.
inline bool WallColumnShows(i16 x, i16 top, i16 bottom, i16 depth) {
    if (bottom < 0) return false;              // wholly above the screen
    if (top > ScreenHeight - 1) return false;  // wholly below it
    if (depth >= ColumnDepth[x]) return false;  // not strictly nearer
    return top <= bottom;                      // not an empty span
}

// DrawWallColumn in two halves: the tests and the depth update at once, the
// pixels when DrawQueuedColumns runs (or when a column comes a second
// time: the queue holds one entry a column). The frame comes out the same
// as with DrawWallColumn for each column in turn, faster for columns side
// by side.
void QueueWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture);
// QueueWallColumn for count columns of one wall, each screen column once,
// from left to right, that WallColumnShows has let through with what
// ColumnDepth holds now, the texture columns as WallTextureColumn gives
// them (limited to 0..127 here): the same queue, without asking again.
void QueueShownColumns(const i16* xs, const i16* tops, const i16* bottoms, const i16* depths, const i64* columns,
                       i32 count, u8 texture);
void DrawQueuedColumns();

// For the tests: queued columns filled a byte at a time even where vector
// instructions are at hand.
extern bool FillBytesOnly;
// For the tests: queued columns filled with the 16-byte vector operations
// even where the 64-byte ones are at hand.
extern bool FillNarrowOnly;
