#include "render/column_drawing.h"

#include "assets/texture_library.h"
#include "render/queued_column.h"
#include "render/run_bands.h"
#include "render/run_windows.h"
#include "render/slant_blocks.h"
#include "render/vector_ops.h"
#include "render/wide_blocks.h"
#include "render/wide_runs.h"

alignas(64) u8 BackBuffer[FrameSize];
i16 ColumnDepth[ScreenWidth];
bool FillBytesOnly = false;
bool FillNarrowOnly = false;

namespace {

// The queue, held by screen column: Queue[x] is column x's entry while
// Queued[x]. A column comes into it once; coming again, it has the queue
// drawn first. So no two entries share a pixel, and the fills take them
// left to right, stretch by stretch of columns side by side, whatever the
// order they came in. QueueFirst and QueueLast bound the queued columns.
QueuedColumn Queue[ScreenWidth];
bool Queued[ScreenWidth];
i32 QueueFirst = ScreenWidth, QueueLast = -1;
// Joined[x]: whether queued column x continues the run of queued column
// x - 1, with the same rows and texture rows; noted as either is queued.
bool Joined[ScreenWidth];
// Runs[x]: how many columns the run from queued column x has from there.
i32 Runs[ScreenWidth];
// The end (one past the last) of the stretch of queued columns the fills
// are taking columns from.
i32 StretchEnd;

// The span from top to bottom of a column that shows, clipped to the
// screen, with its texture rows: how far the texture has come at its first
// drawn row, and the step from row to row.
struct Span {
    i32 top, bottom, acc, step;
};

Span SpanOf(i16 top, i16 bottom) {
    // The texture's 128 rows spread over the whole unclipped span, in
    // 1/256 of a row per screen row.
    Span s{top, bottom, 0, 32768 / (bottom - top + 1)};
    if (top < 0) {
        // Rows above the screen advance the texture as if drawn.
        s.acc = s.step * -top;
        s.top = 0;
    }
    if (bottom > ScreenHeight - 1) s.bottom = ScreenHeight - 1;
    return s;
}

bool SameRows(const QueuedColumn& c, const Span& s) {
    return c.top == s.top && c.bottom == s.bottom && c.acc == s.acc && c.step == s.step;
}

// Queues column x of span s, which shows (drawing the queue first if x is
// in it), and notes whether it joins its neighbours. sameAsLeft: whether
// the caller knows that column x - 1, if queued, has span s.
inline void Enqueue(i16 x, const Span& s, i32 u, const u8* texture, bool sameAsLeft = false) {
    if (Queued[x]) DrawQueuedColumns();
    Queue[x] = QueuedColumn{x, s.top, s.bottom, s.acc, s.step, u, texture};
    Queued[x] = true;
    Joined[x] = x > 0 && Queued[x - 1] && (sameAsLeft || SameRows(Queue[x - 1], s));
    if (x + 1 < ScreenWidth && Queued[x + 1]) Joined[x + 1] = SameRows(Queue[x + 1], s);
    if (x < QueueFirst) QueueFirst = x;
    if (x > QueueLast) QueueLast = x;
}

const u8* TextureAt(u8 texture) { return &TextureLibrary[texture * TextureSize * TextureSize]; }

// The tests of DrawWallColumn, the clipping and the depth update; false
// when the column draws nothing.
bool PrepareColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture, QueuedColumn& c) {
    if (!WallColumnShows(x, top, bottom, depth)) return false;
    Span s = SpanOf(top, bottom);
    c = QueuedColumn{x, s.top, s.bottom, s.acc, s.step, u, TextureAt(texture)};
    ColumnDepth[x] = depth;
    return true;
}

// One column, a byte a row.
void FillColumn(const QueuedColumn& c) { FillColumnRows(c, c.top, c.bottom); }

#if PILLARS_ROWS_VECTOR
bool VectorRows() { return VectorInstructionsAtHand() && !FillBytesOnly; }
#endif
#if PILLARS_ROWS_WIDE
bool WideRows() { return WideInstructionsAtHand() && !FillBytesOnly && !FillNarrowOnly; }
#endif

// A run a byte a column, row by row.
void FillRunBytes(const QueuedColumn* first, i32 n) {
    u32 acc = static_cast<u32>(first->acc);
    u32 step = static_cast<u32>(first->step);
    u8* pixel = &BackBuffer[first->top * ScreenWidth + first->x];
    for (i32 y = first->top; y <= first->bottom; ++y) {
        u32 row = acc >> 8 << 7;
        for (i32 j = 0; j < n; ++j) pixel[j] = first[j].texture[row + first[j].u];
        pixel += ScreenWidth;
        acc += step;
    }
}

void FillRun(const QueuedColumn* first, i32 n) {
#if PILLARS_ROWS_WIDE
    if (WideRows() && FillRunWide(first, n)) return;
#endif
#if PILLARS_ROWS_VECTOR
    if (VectorRows()) {
        FillRunWindows(first, n);
        return;
    }
#endif
    FillRunBytes(first, n);
}

void FindRuns() {
    for (i32 x = QueueLast; x >= QueueFirst; --x)
        Runs[x] = x < QueueLast && Queued[x + 1] && Joined[x + 1] ? Runs[x + 1] + 1 : 1;
}

// The end of the stretch of queued columns side by side from x.
i32 StretchFrom(i32 x) {
    while (x <= QueueLast && Queued[x]) ++x;
    return x;
}

#if PILLARS_ROWS_WIDE
// With the 64-byte operations the queue is filled so: two or more runs
// side by side, each narrower than WideRunsLeast, of one texture and spans
// of 128 rows or more, up to the end of a 64-column stretch of the frame
// lines, as a block, at once; the runs of WideRunsLeast columns or more by
// their windows, a band of rows at a time, each band taking every window
// in it before the next, so that the lines of the frame it writes are
// written while they are at hand; the rest at once, the 16-byte way.
constexpr i32 WideRunsLeast = 8;
constexpr i32 BandRows = 128;

WideRunPart WideParts[ScreenWidth / WideRunsLeast + ScreenWidth / 64 + 2];
i32 WidePartCount;

// Whether the run from entry i can be part of a block begun at entry b.
bool JoinsBlock(i32 b, i32 i) {
    if (Runs[i] >= WideRunsLeast || Queue[i].step > 256) return false;
    if (i > b && Queue[i].x != Queue[i - 1].x + 1) return false;
    for (i32 l = 0; l < Runs[i]; ++l)
        if (Queue[i + l].texture != Queue[b].texture) return false;
    return true;
}

// How many columns from entry i a block takes, up to the end of the
// 64-column stretch of the frame lines it starts in; 0 when it would not
// have two runs.
i32 BlockColumnsFrom(i32 i) {
    const i32 most = WideBlockColumns - Queue[i].x % WideBlockColumns;
    i32 m = 0, parts = 0;
    while (m < most && i + m < StretchEnd && JoinsBlock(i, i + m)) {
        m += Runs[i + m];
        ++parts;
    }
    return parts >= 2 ? (m < most ? m : most) : 0;
}

// The wide fill of the columns from entry i: a block filled, or a run's
// windows laid out; returns how many columns it takes, or 0 when they go
// the 16-byte way.
i32 PlanWideFrom(i32 i) {
    i32 n = Runs[i];
    if (n >= WideRunsLeast) {
        i32 parts = PlanRunWide(&Queue[i], n, &WideParts[WidePartCount]);
        WidePartCount += parts;
        return parts > 0 ? n : 0;
    }
    i32 m = BlockColumnsFrom(i);
    return m > 0 && FillBlockWide(&Queue[i], m) ? m : 0;
}

i32 FillNarrowFrom(i32 i);

// The queue's stretches from left to right: the blocks, and the columns
// left to the 16-byte fills, at once; then the runs' windows, band by band.
void DrawQueueByBands() {
    WidePartCount = 0;
    for (i32 x = QueueFirst; x <= QueueLast; ++x) {
        if (!Queued[x]) continue;
        for (StretchEnd = StretchFrom(x); x < StretchEnd;) {
            i32 planned = PlanWideFrom(x);
            x += planned > 0 ? planned : FillNarrowFrom(x);
        }
    }
    for (i32 y = 0; y < ScreenHeight; y += BandRows)
        for (i32 k = 0; k < WidePartCount; ++k) FillRunPartWide(WideParts[k], y, y + BandRows - 1);
}
#endif

// Fills the queued columns from entry i on that go together: a block of
// narrow runs, a band of them, a run, or one column alone; returns how
// many it filled.
i32 FillNarrowFrom(i32 i) {
#if PILLARS_ROWS_VECTOR
    if (VectorRows()) {
        i32 filled = FillBlockFrom(&Queue[i], &Runs[i], StretchEnd - i);
        if (filled == 0) filled = FillBandFrom(&Queue[i], &Runs[i], StretchEnd - i);
        if (filled > 0) return filled;
    }
#endif
    i32 n = Runs[i];
    if (n == 1) FillColumn(Queue[i]);
    else FillRun(&Queue[i], n);
    return n;
}

}  // namespace

void HoldTextures([[maybe_unused]] bool held) {
#if PILLARS_ROWS_WIDE
    KeepTexturesTurned(held);
#endif
}

void ClearColumnDepth() {
    for (i16& d : ColumnDepth) d = EmptyDepth;
}

void QueueWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture) {
    if (!WallColumnShows(x, top, bottom, depth)) return;
    Enqueue(x, SpanOf(top, bottom), u, TextureAt(texture));
    ColumnDepth[x] = depth;
}

void QueueShownColumns(const i16* xs, const i16* tops, const i16* bottoms, const i16* depths, const i64* columns,
                       i32 count, u8 texture) {
    if (count == 0) return;
    // A column of the wall already queued has the queue drawn before any
    // is queued.
    const i16 first = xs[0], last = xs[count - 1];
    for (i32 x = first > QueueFirst ? first : QueueFirst; x <= last && x <= QueueLast; ++x)
        if (Queued[x]) {
            DrawQueuedColumns();
            break;
        }
    if (first < QueueFirst) QueueFirst = first;
    if (last > QueueLast) QueueLast = last;
    const u8* pixels = TextureAt(texture);
    // Neighbouring columns mostly have the same rows: their span is worked
    // out once, and each joins the one before it when they are side by
    // side. Where the wall's columns break off, a column of another wall
    // may be queued beside one of them.
    Span s = SpanOf(tops[0], bottoms[0]);
    for (i32 i = 0; i < count; ++i) {
        const i16 x = xs[i];
        bool sameSpan = i > 0;
        if (i > 0 && (tops[i] != tops[i - 1] || bottoms[i] != bottoms[i - 1])) {
            Span t = SpanOf(tops[i], bottoms[i]);
            sameSpan = t.top == s.top && t.bottom == s.bottom && t.acc == s.acc && t.step == s.step;
            s = t;
        }
        i64 u = columns[i];
        if (u > 127) u = 127;
        if (u < 0) u = 0;
        Queue[x] = QueuedColumn{x, s.top, s.bottom, s.acc, s.step, static_cast<i32>(u), pixels};
        Queued[x] = true;
        if (i > 0 && xs[i - 1] + 1 == x) Joined[x] = sameSpan;
        else Joined[x] = x > 0 && Queued[x - 1] && SameRows(Queue[x - 1], s);
        if ((i + 1 == count || xs[i + 1] != x + 1) && x + 1 < ScreenWidth && Queued[x + 1])
            Joined[x + 1] = SameRows(Queue[x + 1], s);
        ColumnDepth[x] = depths[i];
    }
}

void DrawQueuedColumns() {
    if (QueueFirst > QueueLast) return;
    FindRuns();
#if PILLARS_ROWS_WIDE
    ForgetSideTexture();
    if (WideRows()) DrawQueueByBands();
    else
#endif
    // A run, a band and a block only join columns side by side.
    for (i32 x = QueueFirst; x <= QueueLast; ++x) {
        if (!Queued[x]) continue;
        for (StretchEnd = StretchFrom(x); x < StretchEnd;) x += FillNarrowFrom(x);
    }
    for (i32 x = QueueFirst; x <= QueueLast; ++x) Queued[x] = false;
    QueueFirst = ScreenWidth;
    QueueLast = -1;
}

void DrawWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture) {
    DrawQueuedColumns();
    QueuedColumn c;
    if (PrepareColumn(x, top, bottom, depth, u, texture, c)) FillColumn(c);
}
