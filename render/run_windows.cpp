#include "render/run_windows.h"

#if PILLARS_ROWS_VECTOR
namespace {

// Each row of a run is a row of the texture read at the run's texture
// columns, so it is cut into windows of 16 screen columns, and each window
// is put together from at most WindowLoads stretches of 16 texels of the
// texture row, each rearranged to the window's columns: a few 16-byte
// moves a row instead of one byte a column.
constexpr i32 WindowLoads = 4;

struct Window {
    i32 x;                        // its first screen column
    i32 width;                    // how many columns from there it fills: 16, or fewer at a narrow run
    i32 loads;                    // 0: filled byte by byte
    const u8* from[WindowLoads];  // where in texture row 0 each stretch starts
    u8 lanes[WindowLoads][16];    // which byte of the stretch each column takes; 0x80 none
};

Window Windows[ScreenWidth / 4 + 2];

// The least and the greatest texture column of the lanes columns from c,
// and whether they all take the same texture.
struct Spread {
    i32 low, high;
    bool oneTexture;
};

Spread SpreadOf(const QueuedColumn* c, i32 lanes) {
    Spread s{c->u, c->u, true};
    for (i32 l = 1; l < lanes; ++l) {
        if (c[l].u < s.low) s.low = c[l].u;
        if (c[l].u > s.high) s.high = c[l].u;
        s.oneTexture = s.oneTexture && c[l].texture == c->texture;
    }
    return s;
}

// One stretch from the least texture column covers them all.
void PlanOneStretch(Window& w, const QueuedColumn* c, i32 lanes, i32 low) {
    i32 base = StretchStart(low);
    w.loads = 1;
    w.from[0] = c->texture + base;
    for (i32 l = 0; l < 16; ++l) w.lanes[0][l] = l < lanes ? static_cast<u8>(c[l].u - base) : 0x80;
}

// Two stretches of the one texture, the first 16 texture columns from the
// least and the rest, when the rest lie fewer than 16 apart; false, with
// the window as it was, when they do not.
bool PlanTwoStretches(Window& w, const QueuedColumn* c, i32 lanes, i32 low) {
    i32 base = StretchStart(low), second = 1 << 30, secondHigh = 0;
    for (i32 l = 0; l < lanes; ++l)
        if (c[l].u >= base + 16) {
            if (c[l].u < second) second = c[l].u;
            if (c[l].u > secondHigh) secondHigh = c[l].u;
        }
    if (secondHigh - second >= 16) return false;
    i32 base2 = StretchStart(second);
    w.loads = 2;
    w.from[0] = c->texture + base;
    w.from[1] = c->texture + base2;
    for (i32 l = 0; l < 16; ++l) {
        bool first = l < lanes && c[l].u < base + 16, other = l < lanes && !first;
        w.lanes[0][l] = first ? static_cast<u8>(c[l].u - base) : 0x80;
        w.lanes[1][l] = other ? static_cast<u8>(c[l].u - base2) : 0x80;
    }
    return true;
}

// The texture of the least texture column no stretch covers yet, and that
// column in least; null when every lane is covered.
const u8* LeastUncovered(const QueuedColumn* c, const bool* covered, i32& least) {
    least = 1 << 30;
    const u8* texture = nullptr;
    for (i32 l = 0; l < 16; ++l) {
        if (covered[l]) continue;
        if (c[l].u < least || (c[l].u == least && c[l].texture != texture)) least = c[l].u, texture = c[l].texture;
    }
    return texture;
}

// A further stretch of texture from texture column least on, taking every
// lane not yet covered that it holds.
void AddStretch(Window& w, const QueuedColumn* c, bool* covered, const u8* texture, i32 least) {
    i32 base = StretchStart(least);
    i32 k = w.loads++;
    w.from[k] = texture + base;
    for (i32 l = 0; l < 16; ++l) {
        w.lanes[k][l] = 0x80;
        if (covered[l]) continue;
        if (c[l].texture == texture && c[l].u >= base && c[l].u < base + 16) {
            w.lanes[k][l] = static_cast<u8>(c[l].u - base);
            covered[l] = true;
        }
    }
}

// Stretches from the least texture column not yet covered on, one after
// the other, up to WindowLoads of them; more, and the window goes byte by
// byte.
void PlanScatteredStretches(Window& w, const QueuedColumn* c, i32 lanes) {
    bool covered[16] = {};
    for (i32 l = lanes; l < 16; ++l) covered[l] = true;
    for (;;) {
        i32 least;
        const u8* texture = LeastUncovered(c, covered, least);
        if (!texture) return;
        if (w.loads == WindowLoads) {
            w.loads = 0;  // too scattered: byte by byte
            return;
        }
        AddStretch(w, c, covered, texture, least);
    }
}

// Finds the stretches for a window whose lanes 0 to lanes - 1 take the
// columns from c; its other lanes take nothing. Mostly one texture and a
// stretch of fewer than 16 texture columns.
void PlanStretches(Window& w, const QueuedColumn* c, i32 lanes) {
    w.loads = 0;
    Spread s = SpreadOf(c, lanes);
    if (s.oneTexture && s.high - s.low < 16) {
        PlanOneStretch(w, c, lanes, s.low);
        return;
    }
    if (s.oneTexture && s.high - s.low < 32 && PlanTwoStretches(w, c, lanes, s.low)) return;
    PlanScatteredStretches(w, c, lanes);
}

// How many of the (at least 16) columns from c one stretch of their
// texture row covers, counted from c; under 4 counts as all 16, to be
// taken from several stretches.
i32 ColumnsOneStretchCovers(const QueuedColumn* c) {
    i32 low = c->u, high = c->u, k = 1;
    while (k < 16 && c[k].texture == c->texture) {
        i32 lo = c[k].u < low ? c[k].u : low, hi = c[k].u > high ? c[k].u : high;
        if (hi - lo >= 16) break;
        low = lo;
        high = hi;
        ++k;
    }
    return k < 4 ? 16 : k;
}

// Lays out the windows of a run of n columns from first; returns their
// number. A window of a run of 16 or more stores 16 columns; it fills as
// many of them as one stretch of the texture row covers, and the windows
// after it fill the rest again (the last one ends with the run, going
// back over part of the one before it). A narrower run has one window as
// wide as itself. No window reaches past its run.
i32 PlanWindows(const QueuedColumn* first, i32 n) {
    i32 x0 = first->x, end = x0 + n;
    i32 count = 0;
    for (i32 p = x0; p < end;) {
        Window& w = Windows[count++];
        if (n >= 16 && end - p > 16) {
            const QueuedColumn* c = first + (p - x0);
            i32 k = ColumnsOneStretchCovers(c);
            w.x = p;
            w.width = 16;
            PlanStretches(w, c, k);
            p += k;
            continue;
        }
        w.x = n >= 16 ? end - 16 : x0;
        w.width = n >= 16 ? 16 : n;
        PlanStretches(w, first + (w.x - x0), w.width);
        p = end;
    }
    return count;
}

// A window down all the rows of its run the slow way: one byte a column.
void FillWindowRowsBytes(const QueuedColumn* first, const Window& w) {
    u32 acc = static_cast<u32>(first->acc);
    u32 step = static_cast<u32>(first->step);
    u8* line = &BackBuffer[first->top * ScreenWidth];
    for (i32 y = first->top; y <= first->bottom; ++y, line += ScreenWidth, acc += step) {
        u32 row = acc >> 8 << 7;
        for (i32 l = 0; l < w.width; ++l) {
            const QueuedColumn& c = first[w.x + l - first->x];
            line[w.x + l] = c.texture[row + c.u];
        }
    }
}

// A window of one stretch down all the rows of its run.
PILLARS_VECTOR void FillWindowRowsOneStretch(const QueuedColumn* first, const Window& w) {
    u32 acc = static_cast<u32>(first->acc);
    u32 step = static_cast<u32>(first->step);
    u8* to = &BackBuffer[first->top * ScreenWidth + w.x];
    i32 rows = first->bottom - first->top + 1;
    const Vec lanes0 = Load16(w.lanes[0]);
    const u8* from0 = w.from[0];
    if (w.width == 16) {
        for (i32 y = 0; y < rows; ++y, to += ScreenWidth, acc += step)
            Store16(to, Pick(Load16(from0 + (acc >> 8 << 7)), lanes0));
        return;
    }
    for (i32 y = 0; y < rows; ++y, to += ScreenWidth, acc += step)
        StoreFirst(to, Pick(Load16(from0 + (acc >> 8 << 7)), lanes0), w.width);
}

// One window down all the rows of its run.
PILLARS_VECTOR void FillWindowRows(const QueuedColumn* first, const Window& w) {
    if (w.loads == 0) {
        FillWindowRowsBytes(first, w);
        return;
    }
    if (w.loads == 1) {
        FillWindowRowsOneStretch(first, w);
        return;
    }
    u32 acc = static_cast<u32>(first->acc);
    u32 step = static_cast<u32>(first->step);
    u8* to = &BackBuffer[first->top * ScreenWidth + w.x];
    i32 rows = first->bottom - first->top + 1;
    const Vec lanes0 = Load16(w.lanes[0]);
    const u8* from0 = w.from[0];
    for (i32 y = 0; y < rows; ++y, to += ScreenWidth, acc += step) {
        u32 row = acc >> 8 << 7;
        Vec v = Pick(Load16(from0 + row), lanes0);
        for (i32 k = 1; k < w.loads; ++k) v = Or(v, Pick(Load16(w.from[k] + row), Load16(w.lanes[k])));
        if (w.width == 16) Store16(to, v);
        else StoreFirst(to, v, w.width);
    }
}

// M windows of 16 columns side by side, each put together from at most L
// stretches, down all the rows of their run, kept in registers.
template <int M, int L>
PILLARS_VECTOR void FillWindowGroup(const QueuedColumn* first, const Window* w) {
    Vec lanes[M][L];
    const u8* from[M][L];
    u8* to[M];
    for (int i = 0; i < M; ++i) {
        for (int k = 0; k < L; ++k) {
            // A window of fewer stretches takes its first again, to no effect.
            int kk = k < w[i].loads ? k : 0;
            lanes[i][k] = Load16(w[i].lanes[kk]);
            from[i][k] = w[i].from[kk];
        }
        to[i] = &BackBuffer[first->top * ScreenWidth + w[i].x];
    }
    const u32 step = static_cast<u32>(first->step);
    u32 acc = static_cast<u32>(first->acc);
    for (i32 y = first->top; y <= first->bottom; ++y, acc += step) {
        u32 row = acc >> 8 << 7;
        for (int i = 0; i < M; ++i) {
            Vec v = Pick(Load16(from[i][0] + row), lanes[i][0]);
            for (int k = 1; k < L; ++k) v = Or(v, Pick(Load16(from[i][k] + row), lanes[i][k]));
            Store16(to[i], v);
            to[i] += ScreenWidth;
        }
    }
}

template <int L>
PILLARS_VECTOR void FillWindowGroupOf(const QueuedColumn* first, const Window* w, i32 m) {
    switch (m) {
        case 1: FillWindowGroup<1, L>(first, w); break;
        case 2: FillWindowGroup<2, L>(first, w); break;
        case 3: FillWindowGroup<3, L>(first, w); break;
        default: FillWindowGroup<4, L>(first, w); break;
    }
}

// The m windows from w (up to four, 64 columns, a cache line's width) down
// all the rows: each line of the frame is written whole while it is at
// hand. Whole windows of one or two stretches go in registers together.
PILLARS_VECTOR void FillWindows(const QueuedColumn* first, const Window* w, i32 m) {
    i32 loads = 0;
    bool whole = true;
    for (i32 i = 0; i < m; ++i) {
        whole = whole && w[i].loads > 0 && w[i].width == 16;
        if (w[i].loads > loads) loads = w[i].loads;
    }
    if (whole && loads == 1) FillWindowGroupOf<1>(first, w, m);
    else if (whole && loads == 2) FillWindowGroupOf<2>(first, w, m);
    else
        for (i32 i = 0; i < m; ++i) FillWindowRows(first, w[i]);
}

}  // namespace

PILLARS_VECTOR void FillRunWindows(const QueuedColumn* first, i32 n) {
    i32 windows = PlanWindows(first, n);
    for (i32 g = 0; g < windows; g += 4) FillWindows(first, &Windows[g], windows - g < 4 ? windows - g : 4);
}
#endif
