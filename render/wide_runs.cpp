#include "render/wide_runs.h"

#include <cstring>

#if PILLARS_ROWS_WIDE
namespace {

// Each row of a run is one texture row read at the run's texture columns:
// the 128 bytes of that row are two registers, and each window, a 64-column
// stretch of a frame line (a cache line), is one permute of them, stored
// as far as the run covers it.
constexpr i32 WindowWidth = 64;

template <int M>
PILLARS_WIDE void FillWindowsWide(const WideRunPart& part, i32 y0, i32 y1) {
    // Held in registers: the stores of bytes could be to anything, as far
    // as the compiler knows, and would have them read again each row.
    Wide lanes[M];
    WideMask masks[M];
    for (int i = 0; i < M; ++i) {
        lanes[i] = LoadWide(part.lanes[i]);
        masks[i] = part.masks[i];
    }
    const QueuedColumn* c = part.c;
    const u8* texture = c->texture;
    const u32 step = static_cast<u32>(c->step);
    u32 acc = AccAt(*c, y0);
    u8* to = &BackBuffer[y0 * ScreenWidth + c->x / WindowWidth * WindowWidth];
    for (i32 y = y0; y <= y1; ++y, acc += step, to += ScreenWidth) {
        const u8* row = texture + (acc >> 8 << 7);
        const Wide low = LoadWide(row), high = LoadWide(row + WindowWidth);
        for (int i = 0; i < M; ++i) StoreWideMasked(to + i * WindowWidth, PickOf128(low, lanes[i], high), masks[i]);
    }
}

// The part of the n columns from c, whose first window is the one c is in.
void PlanPart(const QueuedColumn* c, i32 n, i32 windows, WideRunPart& part) {
    part.c = c;
    part.windows = windows;
    const i32 x0 = c->x / WindowWidth * WindowWidth;
    for (i32 i = 0; i < windows; ++i) {
        i32 from = x0 + i * WindowWidth - c->x;  // the part's column in lane 0
        i32 low = from < 0 ? -from : 0, high = n - from < WindowWidth ? n - from : WindowWidth;
        std::memset(part.lanes[i], 0, WindowWidth);
        for (i32 l = low; l < high; ++l) part.lanes[i][l] = static_cast<u8>(c[from + l].u);
        part.masks[i] = FirstBytes(high) & ~FirstBytes(low);
    }
}

}  // namespace

i32 PlanRunWide(const QueuedColumn* first, i32 n, WideRunPart* parts) {
    for (i32 l = 1; l < n; ++l)
        if (first[l].texture != first->texture) return 0;
    i32 count = 0;
    for (i32 p = 0; p < n;) {
        i32 x = first[p].x, line = x / WindowWidth;
        i32 windows = (x + (n - p) - 1) / WindowWidth - line + 1;
        if (windows > WideWindowsTogether) windows = WideWindowsTogether;
        i32 width = (line + windows) * WindowWidth - x;
        if (width > n - p) width = n - p;
        PlanPart(first + p, width, windows, parts[count++]);
        p += width;
    }
    return count;
}

PILLARS_WIDE void FillRunPartWide(const WideRunPart& part, i32 y0, i32 y1) {
    if (y0 < part.c->top) y0 = part.c->top;
    if (y1 > part.c->bottom) y1 = part.c->bottom;
    if (y0 > y1) return;
    switch (part.windows) {
        case 1: FillWindowsWide<1>(part, y0, y1); break;
        case 2: FillWindowsWide<2>(part, y0, y1); break;
        case 3: FillWindowsWide<3>(part, y0, y1); break;
        default: FillWindowsWide<4>(part, y0, y1); break;
    }
}

PILLARS_WIDE bool FillRunWide(const QueuedColumn* first, i32 n) {
    WideRunPart parts[ScreenWidth / WindowWidth + 2];
    i32 count = PlanRunWide(first, n, parts);
    for (i32 k = 0; k < count; ++k) FillRunPartWide(parts[k], first->top, first->bottom);
    return count > 0;
}
#endif
