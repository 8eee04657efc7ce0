#include "render/column_drawing.h"

#include "assets/texture_library.h"

alignas(4) u8 BackBuffer[FrameSize];
i16 ColumnDepth[ScreenWidth];

void ClearColumnDepth() {
    for (i16& d : ColumnDepth) d = 32767;
}

void DrawWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture) {
    if (bottom < 0) return;            // wholly above the screen
    if (top > ScreenHeight - 1) return;  // wholly below it
    if (depth >= ColumnDepth[x]) return;  // not strictly nearer
    if (top > bottom) return;          // empty span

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

    const u8* texels = &TextureLibrary[texture * TextureSize * TextureSize + u];
    u8* pixel = &BackBuffer[top * ScreenWidth + x];
    for (i32 y = top; y <= bottom; ++y) {
        *pixel = texels[static_cast<u32>(acc) >> 8 << 7];
        pixel += ScreenWidth;
        acc += step;
    }
    ColumnDepth[x] = depth;
}
