#include "render/wide_runs.h"

#if PILLARS_ROWS_WIDE
namespace {

// Each row of a run is one texture row read at the run's texture columns:
// the 128 bytes of that row are two registers, and each window of 64
// screen columns is one permute of them. Up to four windows (256 columns)
// go down the rows together, the last one stored as far as it reaches.
constexpr i32 WindowWidth = 64;
constexpr i32 WindowsTogether = 4;

// The windows are the 64-column stretches of the frame lines, cache lines
// (a line of the frame is ten of them): each store is one aligned line, as
// much of it as the run covers.
template <int M>
PILLARS_WIDE void FillWindowsWide(const QueuedColumn* c, i32 n) {
    // Window i covers screen columns x0 + 64 i to x0 + 64 i + 63.
    const i32 x0 = c->x / WindowWidth * WindowWidth;
    Wide lanes[M];
    WideMask masks[M];
    for (int i = 0; i < M; ++i) {
        alignas(64) u8 picks[WindowWidth] = {};
        i32 from = x0 + i * WindowWidth - c->x;  // the run's column in lane 0
        i32 lo = from < 0 ? -from : 0, hi = n - from < WindowWidth ? n - from : WindowWidth;
        for (i32 l = lo; l < hi; ++l) picks[l] = static_cast<u8>(c[from + l].u);
        lanes[i] = LoadWide(picks);
        masks[i] = FirstBytes(hi) & ~FirstBytes(lo);
    }
    const u8* texture = c->texture;
    const u32 step = static_cast<u32>(c->step);
    u32 acc = static_cast<u32>(c->acc);
    u8* to = &BackBuffer[c->top * ScreenWidth + x0];
    for (i32 y = c->top; y <= c->bottom; ++y, acc += step, to += ScreenWidth) {
        const u8* row = texture + (acc >> 8 << 7);
        const Wide low = LoadWide(row), high = LoadWide(row + WindowWidth);
        for (int i = 0; i < M; ++i) StoreWideMasked(to + i * WindowWidth, PickOf128(low, lanes[i], high), masks[i]);
    }
}

}  // namespace

PILLARS_WIDE bool FillRunWide(const QueuedColumn* first, i32 n) {
    for (i32 l = 1; l < n; ++l)
        if (first[l].texture != first->texture) return false;
    // Up to WindowsTogether windows at a time, from the line the run starts in.
    for (i32 p = 0; p < n;) {
        i32 x = first[p].x, lineStart = x / WindowWidth * WindowWidth;
        i32 windows = (x + (n - p) - 1) / WindowWidth - lineStart / WindowWidth + 1;
        if (windows > WindowsTogether) windows = WindowsTogether;
        i32 width = lineStart + windows * WindowWidth - x;
        if (width > n - p) width = n - p;
        switch (windows) {
            case 1: FillWindowsWide<1>(first + p, width); break;
            case 2: FillWindowsWide<2>(first + p, width); break;
            case 3: FillWindowsWide<3>(first + p, width); break;
            default: FillWindowsWide<4>(first + p, width); break;
        }
        p += width;
    }
    return true;
}
#endif
