#include "render/column_drawing.h"

#include <cstring>

#include "assets/texture_library.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PILLARS_ROWS_VECTOR 1
#define PILLARS_ROWS_X86 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define PILLARS_ROWS_VECTOR 1
#endif

alignas(4) u8 BackBuffer[FrameSize];
i16 ColumnDepth[ScreenWidth];
bool FillBytesOnly = false;

namespace {

// A column that passed its tests, clipped to the screen, waiting to be
// filled.
struct QueuedColumn {
    i32 x, top, bottom;
    i32 acc, step;  // texture row of the first drawn row, and per row, in 1/256 rows
    i32 u;          // texture column
    const u8* texture;
};

QueuedColumn Queue[ScreenWidth];
i32 QueueLength = 0;

// The tests of DrawWallColumn, the clipping and the depth update; false
// when the column draws nothing.
bool PrepareColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture, QueuedColumn& c) {
    if (!WallColumnShows(x, top, bottom, depth)) return false;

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
    c = QueuedColumn{x, top, bottom, acc, step, u, &TextureLibrary[texture * TextureSize * TextureSize]};
    ColumnDepth[x] = depth;
    return true;
}

// One column, a byte a row.
void FillColumn(const QueuedColumn& c) {
    const u8* texels = c.texture + c.u;
    u32 acc = static_cast<u32>(c.acc);
    u32 step = static_cast<u32>(c.step);
    u8* pixel = &BackBuffer[c.top * ScreenWidth + c.x];
    for (i32 y = c.top; y <= c.bottom; ++y) {
        *pixel = texels[acc >> 8 << 7];
        pixel += ScreenWidth;
        acc += step;
    }
}

#if PILLARS_ROWS_VECTOR
// Rows y0 to y1 of one column, a byte a row.
void FillColumnRows(const QueuedColumn& c, i32 y0, i32 y1) {
    const u8* texels = c.texture + c.u;
    u32 step = static_cast<u32>(c.step);
    u32 acc = static_cast<u32>(c.acc) + static_cast<u32>(y0 - c.top) * step;
    u8* pixel = &BackBuffer[y0 * ScreenWidth + c.x];
    for (i32 y = y0; y <= y1; ++y) {
        *pixel = texels[acc >> 8 << 7];
        pixel += ScreenWidth;
        acc += step;
    }
}

// Neighbouring columns that walk their textures alike (the same rows, the
// same texture row at each) are filled together, row by row. Each row of
// such a run is a row of the texture read at the run's texture columns, so
// it is cut into windows of 16 screen columns, and each window is put
// together from at most WindowLoads stretches of 16 texels of the texture
// row, each rearranged to the window's columns: a few 16-byte moves a row
// instead of one byte a column.
constexpr i32 WindowLoads = 4;

struct Window {
    i32 x;                        // its first screen column
    i32 width;                    // how many columns from there it fills: 16, or fewer at a narrow run
    i32 loads;                    // 0: filled byte by byte
    const u8* from[WindowLoads];  // where in texture row 0 each stretch starts
    u8 lanes[WindowLoads][16];    // which byte of the stretch each column takes; 0x80 none
};

Window Windows[ScreenWidth / 4 + 2];

// Finds the stretches for a window whose lanes 0 to lanes - 1 take the
// columns from c; its other lanes take nothing.
void PlanStretches(Window& w, const QueuedColumn* c, i32 lanes) {
    w.loads = 0;
    // Mostly one texture and a stretch of fewer than 16 texture columns.
    i32 low = c->u, high = c->u;
    bool oneTexture = true;
    for (i32 l = 1; l < lanes; ++l) {
        if (c[l].u < low) low = c[l].u;
        if (c[l].u > high) high = c[l].u;
        oneTexture = oneTexture && c[l].texture == c->texture;
    }
    // A stretch stays inside the texture row.
    auto start = [](i32 u) { return u < TextureSize - 16 ? u : TextureSize - 16; };
    if (oneTexture && high - low < 16) {
        i32 base = start(low);
        w.loads = 1;
        w.from[0] = c->texture + base;
        for (i32 l = 0; l < 16; ++l) w.lanes[0][l] = l < lanes ? static_cast<u8>(c[l].u - base) : 0x80;
        return;
    }
    if (oneTexture && high - low < 32) {
        // Often two stretches: the first 16 texture columns from the least,
        // and the rest.
        i32 base = start(low), second = 1 << 30, secondHigh = 0;
        for (i32 l = 0; l < lanes; ++l)
            if (c[l].u >= base + 16) {
                if (c[l].u < second) second = c[l].u;
                if (c[l].u > secondHigh) secondHigh = c[l].u;
            }
        if (secondHigh - second < 16) {
            i32 base2 = start(second);
            w.loads = 2;
            w.from[0] = c->texture + base;
            w.from[1] = c->texture + base2;
            for (i32 l = 0; l < 16; ++l) {
                bool first = l < lanes && c[l].u < base + 16, other = l < lanes && !first;
                w.lanes[0][l] = first ? static_cast<u8>(c[l].u - base) : 0x80;
                w.lanes[1][l] = other ? static_cast<u8>(c[l].u - base2) : 0x80;
            }
            return;
        }
    }
    bool assigned[16] = {};
    for (i32 l = lanes; l < 16; ++l) assigned[l] = true;
    for (;;) {
        // The smallest texture column not yet covered starts a stretch.
        i32 least = 1 << 30;
        const u8* texture = nullptr;
        for (i32 l = 0; l < 16; ++l) {
            if (assigned[l]) continue;
            if (c[l].u < least || (c[l].u == least && c[l].texture != texture)) least = c[l].u, texture = c[l].texture;
        }
        if (!texture) break;
        if (w.loads == WindowLoads) {
            w.loads = 0;  // too scattered: byte by byte
            break;
        }
        i32 base = start(least);
        i32 k = w.loads++;
        w.from[k] = texture + base;
        for (i32 l = 0; l < 16; ++l) {
            w.lanes[k][l] = 0x80;
            if (assigned[l]) continue;
            if (c[l].texture == texture && c[l].u >= base && c[l].u < base + 16) {
                w.lanes[k][l] = static_cast<u8>(c[l].u - base);
                assigned[l] = true;
            }
        }
    }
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
            i32 low = c->u, high = c->u, k = 1;
            while (k < 16 && c[k].texture == c->texture) {
                i32 lo = c[k].u < low ? c[k].u : low, hi = c[k].u > high ? c[k].u : high;
                if (hi - lo >= 16) break;
                low = lo;
                high = hi;
                ++k;
            }
            w.x = p;
            w.width = 16;
            if (k < 4) k = 16;  // columns too far apart: all 16, from several stretches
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

// A window's row the slow way: one byte a column.
void FillWindowRowBytes(const QueuedColumn* first, const Window& w, u32 row, u8* line) {
    for (i32 l = 0; l < w.width; ++l) {
        const QueuedColumn& c = first[w.x + l - first->x];
        line[w.x + l] = c.texture[row + c.u];
    }
}

// The few vector operations the windows need, on 16 bytes: SSSE3 on x86
// (chosen at run time), WebAssembly's SIMD in the browser.
#if PILLARS_ROWS_X86
#define PILLARS_VECTOR __attribute__((target("ssse3")))
using Vec = __m128i;
PILLARS_VECTOR inline Vec Load16(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
PILLARS_VECTOR inline void Store16(u8* p, Vec v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Byte i of the result is byte lanes[i] of v, or 0 where lanes[i] is 0x80.
PILLARS_VECTOR inline Vec Pick(Vec v, Vec lanes) { return _mm_shuffle_epi8(v, lanes); }
PILLARS_VECTOR inline Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
// Bytes 0 to 7 from low, 8 to 15 from high, least significant first.
PILLARS_VECTOR inline Vec FromHalves(u64 low, u64 high) {
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}
PILLARS_VECTOR inline u64 Low64(Vec v) { return static_cast<u64>(_mm_cvtsi128_si64(v)); }
PILLARS_VECTOR inline u64 High64(Vec v) { return static_cast<u64>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))); }
PILLARS_VECTOR inline Vec Splat16(u32 v) { return _mm_set1_epi16(static_cast<short>(v)); }
PILLARS_VECTOR inline Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
// v times 0 to 7 and times 8 to 15, in 16-bit lanes (the low 16 bits of each).
PILLARS_VECTOR inline Vec Times0To7(u32 v) { return _mm_mullo_epi16(Splat16(v), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7)); }
PILLARS_VECTOR inline Vec Times8To15(u32 v) {
    return _mm_mullo_epi16(Splat16(v), _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15));
}
// The 16 16-bit values of a and b, shifted right by 8, as 16 bytes.
PILLARS_VECTOR inline Vec HighBytes16(Vec a, Vec b) { return _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8)); }
// The low and high halves of a and b interleaved, by 8, 16, 32 and 64 bits.
PILLARS_VECTOR inline Vec Low8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
PILLARS_VECTOR inline Vec High8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
PILLARS_VECTOR inline Vec Low16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
PILLARS_VECTOR inline Vec High16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
PILLARS_VECTOR inline Vec Low32(Vec a, Vec b) { return _mm_unpacklo_epi32(a, b); }
PILLARS_VECTOR inline Vec High32(Vec a, Vec b) { return _mm_unpackhi_epi32(a, b); }
PILLARS_VECTOR inline Vec Low64(Vec a, Vec b) { return _mm_unpacklo_epi64(a, b); }
PILLARS_VECTOR inline Vec High64(Vec a, Vec b) { return _mm_unpackhi_epi64(a, b); }

bool VectorRows() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have && !FillBytesOnly;
}
#else
#define PILLARS_VECTOR
using Vec = v128_t;
inline Vec Load16(const u8* p) { return wasm_v128_load(p); }
inline void Store16(u8* p, Vec v) { wasm_v128_store(p, v); }
inline Vec Pick(Vec v, Vec lanes) { return wasm_i8x16_swizzle(v, lanes); }
inline Vec Or(Vec a, Vec b) { return wasm_v128_or(a, b); }
inline Vec FromHalves(u64 low, u64 high) { return wasm_i64x2_make(static_cast<i64>(low), static_cast<i64>(high)); }
inline u64 Low64(Vec v) { return static_cast<u64>(wasm_i64x2_extract_lane(v, 0)); }
inline u64 High64(Vec v) { return static_cast<u64>(wasm_i64x2_extract_lane(v, 1)); }
inline Vec Splat16(u32 v) { return wasm_i16x8_splat(static_cast<i16>(v)); }
inline Vec Add16(Vec a, Vec b) { return wasm_i16x8_add(a, b); }
inline Vec Times0To7(u32 v) { return wasm_i16x8_mul(Splat16(v), wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7)); }
inline Vec Times8To15(u32 v) { return wasm_i16x8_mul(Splat16(v), wasm_i16x8_make(8, 9, 10, 11, 12, 13, 14, 15)); }
inline Vec HighBytes16(Vec a, Vec b) { return wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(a, 8), wasm_u16x8_shr(b, 8)); }
inline Vec Low8(Vec a, Vec b) { return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23); }
inline Vec High8(Vec a, Vec b) {
    return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
inline Vec Low16(Vec a, Vec b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline Vec High16(Vec a, Vec b) { return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
inline Vec Low32(Vec a, Vec b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
inline Vec High32(Vec a, Vec b) { return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7); }
inline Vec Low64(Vec a, Vec b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
inline Vec High64(Vec a, Vec b) { return wasm_i64x2_shuffle(a, b, 1, 3); }

bool VectorRows() { return !FillBytesOnly; }
#endif

// The first n bytes of v (n below 16), in as few stores as n allows.
PILLARS_VECTOR inline void StoreFirst(u8* to, Vec v, i32 n) {
    u64 bits = Low64(v);
    if (n & 8) {
        std::memcpy(to, &bits, 8);
        bits = High64(v);
        to += 8;
    }
    if (n & 4) {
        std::memcpy(to, &bits, 4);
        bits >>= 32;
        to += 4;
    }
    if (n & 2) {
        std::memcpy(to, &bits, 2);
        bits >>= 16;
        to += 2;
    }
    if (n & 1) *to = static_cast<u8>(bits);
}

// The first n bytes of v (n from 2 to 16) in at most two stores, the
// second over part of the first again; tail picks bytes n - 8 to n - 1 of
// v (or n - 4 to n - 1, or n - 2 to n - 1) into its first bytes.
struct Tail {
    i32 n;
    Vec tail;
};

PILLARS_VECTOR inline Tail TailFor(i32 n) {
    i32 piece = n > 8 ? 8 : n > 4 ? 4 : 2;
    alignas(16) u8 picks[16];
    for (i32 l = 0; l < 16; ++l) picks[l] = l < piece && n >= piece ? static_cast<u8>(n - piece + l) : 0x80;
    return Tail{n, Load16(picks)};
}

PILLARS_VECTOR inline void StoreWidth(u8* to, Vec v, const Tail& t) {
    if (t.n == 16) {
        Store16(to, v);
    } else if (t.n > 8) {
        u64 head = Low64(v), tail = Low64(Pick(v, t.tail));
        std::memcpy(to, &head, 8);
        std::memcpy(to + t.n - 8, &tail, 8);
    } else if (t.n > 4) {
        u32 head = static_cast<u32>(Low64(v)), tail = static_cast<u32>(Low64(Pick(v, t.tail)));
        std::memcpy(to, &head, 4);
        std::memcpy(to + t.n - 4, &tail, 4);
    } else if (t.n > 2) {
        u16 head = static_cast<u16>(Low64(v)), tail = static_cast<u16>(Low64(Pick(v, t.tail)));
        std::memcpy(to, &head, 2);
        std::memcpy(to + t.n - 2, &tail, 2);
    } else {
        StoreFirst(to, v, t.n);
    }
}

// One window down all the rows of its run.
PILLARS_VECTOR void FillWindowRows(const QueuedColumn* first, const Window& w) {
    u32 acc = static_cast<u32>(first->acc);
    u32 step = static_cast<u32>(first->step);
    u8* to = &BackBuffer[first->top * ScreenWidth + w.x];
    i32 rows = first->bottom - first->top + 1;
    if (w.loads == 0) {
        u8* line = &BackBuffer[first->top * ScreenWidth];
        for (i32 y = 0; y < rows; ++y, line += ScreenWidth, acc += step) FillWindowRowBytes(first, w, acc >> 8 << 7, line);
        return;
    }
    const Vec lanes0 = Load16(w.lanes[0]);
    const u8* from0 = w.from[0];
    if (w.loads == 1 && w.width == 16) {
        for (i32 y = 0; y < rows; ++y, to += ScreenWidth, acc += step)
            Store16(to, Pick(Load16(from0 + (acc >> 8 << 7)), lanes0));
        return;
    }
    if (w.loads == 1) {
        for (i32 y = 0; y < rows; ++y, to += ScreenWidth, acc += step)
            StoreFirst(to, Pick(Load16(from0 + (acc >> 8 << 7)), lanes0), w.width);
        return;
    }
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

// The windows of a run, up to four at a time (64 columns, a cache line's
// width) down all the rows: each line of the frame is written whole while
// it is at hand.
PILLARS_VECTOR void FillRunVector(const QueuedColumn* first, i32 windows) {
    for (i32 g = 0; g < windows; g += 4) {
        const Window* w = &Windows[g];
        i32 m = windows - g < 4 ? windows - g : 4;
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
}
#endif

#if PILLARS_ROWS_VECTOR
// Narrow runs side by side, as a wall seen at a slant close up makes them
// (its rows change every column or two): a band of up to 16 columns. Over
// the rows all its runs cover, a row of the band is put together from one
// stretch of the texture row of each run and goes out in one store, not
// one or more for each run. The other rows go a byte a row.
constexpr i32 BandRunsMost = 8;
constexpr i32 BandRunsBelow = 8;  // runs as wide as this go by windows

struct BandRun {
    const u8* from;  // where in texture row 0 its stretch starts
    u32 acc, step;   // at the band's first common row
    Vec lanes;       // the band's columns it fills; 0x80 elsewhere
};

template <int G>
PILLARS_VECTOR void FillBandRows(const BandRun* r, i32 width, u8* to, i32 rows) {
    const Tail tail = TailFor(width);
    const u8* from[G];
    u32 acc[G], step[G];
    Vec lanes[G];
    for (int j = 0; j < G; ++j) {
        from[j] = r[j].from;
        acc[j] = r[j].acc;
        step[j] = r[j].step;
        lanes[j] = r[j].lanes;
    }
    for (i32 y = 0; y < rows; ++y, to += ScreenWidth) {
        Vec v = Pick(Load16(from[0] + (acc[0] >> 8 << 7)), lanes[0]);
        acc[0] += step[0];
        for (int j = 1; j < G; ++j) {
            v = Or(v, Pick(Load16(from[j] + (acc[j] >> 8 << 7)), lanes[j]));
            acc[j] += step[j];
        }
        StoreWidth(to, v, tail);
    }
}

// The g runs from queue entry c on (with the widths in n) as a band, and
// true; or false, drawing nothing, when they have no rows in common or a
// run's texture columns lie 16 or more apart.
PILLARS_VECTOR bool FillBand(const QueuedColumn* c, const i32* n, i32 g) {
    BandRun r[BandRunsMost];
    i32 top = c->top, bottom = c->bottom, width = 0;
    for (i32 j = 0; j < g; ++j) {
        const QueuedColumn* k = c + width;
        if (k->top > top) top = k->top;
        if (k->bottom < bottom) bottom = k->bottom;
        width += n[j];
    }
    if (top > bottom) return false;
    width = 0;
    for (i32 j = 0; j < g; ++j) {
        const QueuedColumn* k = c + width;
        i32 low = k->u, high = k->u;
        for (i32 l = 1; l < n[j]; ++l) {
            if (k[l].u < low) low = k[l].u;
            if (k[l].u > high) high = k[l].u;
        }
        if (high - low >= 16) return false;
        i32 base = low < TextureSize - 16 ? low : TextureSize - 16;
        // Lanes width to width + n[j] - 1 pick the run's texture columns,
        // put together in two halves in registers (a load of bytes just
        // stored one by one would wait for the stores).
        u64 picks[2] = {0x8080808080808080u, 0x8080808080808080u};
        for (i32 l = 0; l < n[j]; ++l) {
            i32 lane = width + l, shift = (lane & 7) * 8;
            u64 byte = static_cast<u8>(k[l].u - base);
            if (lane < 8) picks[0] = (picks[0] & ~(u64{0xFF} << shift)) | byte << shift;
            else picks[1] = (picks[1] & ~(u64{0xFF} << shift)) | byte << shift;
        }
        r[j].from = k->texture + base;
        r[j].step = static_cast<u32>(k->step);
        r[j].acc = static_cast<u32>(k->acc) + static_cast<u32>(top - k->top) * r[j].step;
        r[j].lanes = FromHalves(picks[0], picks[1]);
        width += n[j];
    }
    u8* to = &BackBuffer[top * ScreenWidth + c->x];
    i32 rows = bottom - top + 1;
    switch (g) {
        case 2: FillBandRows<2>(r, width, to, rows); break;
        case 3: FillBandRows<3>(r, width, to, rows); break;
        case 4: FillBandRows<4>(r, width, to, rows); break;
        case 5: FillBandRows<5>(r, width, to, rows); break;
        case 6: FillBandRows<6>(r, width, to, rows); break;
        case 7: FillBandRows<7>(r, width, to, rows); break;
        default: FillBandRows<8>(r, width, to, rows); break;
    }
    for (i32 l = 0; l < width; ++l) {
        if (c[l].top < top) FillColumnRows(c[l], c[l].top, top - 1);
        if (c[l].bottom > bottom) FillColumnRows(c[l], bottom + 1, c[l].bottom);
    }
    return true;
}
#endif

#if PILLARS_ROWS_VECTOR
// Columns side by side whose texture rows differ, but each of whose spans
// is at least 128 rows high (a wall close up, seen at a slant), can also be
// filled down the column: 16 rows of one column then take at most 16
// texture rows, one after the other, of its texture column. A block of up
// to 16 such columns goes 16 rows at a time: the 16 texels of each column
// are picked from its texture column, read as one stretch of a copy of the
// texture turned on its side, and the 16 by 16 square of them is turned
// back into 16 rows of the frame. The rows that only some of the columns
// cover go a byte a row.

// The 16 by 16 bytes of in, rows made columns.
PILLARS_VECTOR inline void Transpose(const Vec* in, Vec* out) {
    Vec b[2][8], c[4][4], e[8][2];
    for (int i = 0; i < 8; ++i) {
        b[0][i] = Low8(in[2 * i], in[2 * i + 1]);
        b[1][i] = High8(in[2 * i], in[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j) {
            c[2 * h][j] = Low16(b[h][2 * j], b[h][2 * j + 1]);
            c[2 * h + 1][j] = High16(b[h][2 * j], b[h][2 * j + 1]);
        }
    for (int q = 0; q < 4; ++q)
        for (int m = 0; m < 2; ++m) {
            e[2 * q][m] = Low32(c[q][2 * m], c[q][2 * m + 1]);
            e[2 * q + 1][m] = High32(c[q][2 * m], c[q][2 * m + 1]);
        }
    for (int p = 0; p < 8; ++p) {
        out[2 * p] = Low64(e[p][0], e[p][1]);
        out[2 * p + 1] = High64(e[p][0], e[p][1]);
    }
}

constexpr i32 SideRows = TextureSize + 16;
constexpr i32 BlockRunsBelow = 4;  // runs in a block are narrower than this
constexpr i32 BlockRunsLeast = 5;  // and there are this many of them
constexpr i32 SideColumns = 64;
alignas(16) u8 Side[SideColumns][SideRows];  // texture column low + l, from the block's first texture row

// Fills the block of the m columns from c and returns true, or returns
// false without drawing when they are not one: other textures, texture
// columns 64 or more apart, a span under 128 rows, fewer than 16 rows that
// all the columns cover.
PILLARS_VECTOR bool FillBlock(const QueuedColumn* c, i32 m) {
    i32 low = c->u, high = c->u, top = c->top, bottom = c->bottom;
    for (i32 l = 0; l < m; ++l) {
        if (c[l].texture != c->texture || c[l].step > 256) return false;
        if (c[l].u < low) low = c[l].u;
        if (c[l].u > high) high = c[l].u;
        if (c[l].top > top) top = c[l].top;
        if (c[l].bottom < bottom) bottom = c[l].bottom;
    }
    if (high - low >= SideColumns || bottom - top + 1 < 16) return false;

    // The texture rows the block's common rows take, turned on their side.
    auto accAt = [&](const QueuedColumn& k, i32 y) {
        return static_cast<u32>(k.acc) + static_cast<u32>(y - k.top) * static_cast<u32>(k.step);
    };
    i32 first = TextureSize, last = 0;
    for (i32 l = 0; l < m; ++l) {
        i32 a = static_cast<i32>(accAt(c[l], top) >> 8), b = static_cast<i32>(accAt(c[l], bottom) >> 8);
        if (a < first) first = a;
        if (b > last) last = b;
    }
    // 16 texture columns at a time; the last 16 end at the texture's edge
    // or after the block's last one, going over some again.
    for (i32 u = low; u <= high; u += 16) {
        i32 base = u < TextureSize - 16 ? u : TextureSize - 16;
        for (i32 r = first; r <= last; r += 16) {
            Vec rows[16], columns[16];
            for (i32 k = 0; k < 16; ++k) {
                i32 row = r + k < TextureSize ? r + k : TextureSize - 1;  // past the last row: not used
                rows[k] = Load16(c->texture + row * TextureSize + base);
            }
            Transpose(rows, columns);
            for (i32 l = 0; l < 16; ++l)
                if (base + l - low >= 0 && base + l - low < SideColumns) Store16(&Side[base + l - low][r - first], columns[l]);
        }
    }

    // Each column 16 rows at a time: its texture rows from the first of
    // them on, (a + k step) >> 8 for k from 0 to 15 where a is the first
    // row's accumulator less its whole rows (under 256, so that the sums fit
    // 16 bits), picked out of its side column.
    Vec steps[16][2];
    const u8* side[16];
    for (i32 l = 0; l < m; ++l) {
        steps[l][0] = Times0To7(static_cast<u32>(c[l].step));
        steps[l][1] = Times8To15(static_cast<u32>(c[l].step));
        side[l] = &Side[c[l].u - low][0];
    }
    const Tail tail = TailFor(m < 2 ? 2 : m);
    for (i32 y = top; y <= bottom; y += 16) {
        if (y + 15 > bottom) y = bottom - 15;  // the last 16 rows, over some again
        Vec columns[16], rows[16];
        for (i32 l = 0; l < 16; ++l) {
            if (l >= m) {
                columns[l] = columns[0];
                continue;
            }
            u32 acc = accAt(c[l], y);
            Vec a = Splat16(acc & 0xFF);
            Vec picks = HighBytes16(Add16(a, steps[l][0]), Add16(a, steps[l][1]));
            columns[l] = Pick(Load16(side[l] + (static_cast<i32>(acc >> 8) - first)), picks);
        }
        Transpose(columns, rows);
        u8* to = &BackBuffer[y * ScreenWidth + c->x];
        for (i32 k = 0; k < 16; ++k, to += ScreenWidth) {
            if (m == 16) Store16(to, rows[k]);
            else StoreWidth(to, rows[k], tail);
        }
        if (y + 15 == bottom) break;
    }
    for (i32 l = 0; l < m; ++l) {
        if (c[l].top < top) FillColumnRows(c[l], c[l].top, top - 1);
        if (c[l].bottom > bottom) FillColumnRows(c[l], bottom + 1, c[l].bottom);
    }
    return true;
}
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
#if PILLARS_ROWS_VECTOR
    if (VectorRows()) {
        FillRunVector(first, PlanWindows(first, n));
        return;
    }
#endif
    FillRunBytes(first, n);
}

}  // namespace

void ClearColumnDepth() {
    for (i16& d : ColumnDepth) d = 32767;
}

void QueueWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture) {
    if (QueueLength == ScreenWidth) DrawQueuedColumns();
    if (PrepareColumn(x, top, bottom, depth, u, texture, Queue[QueueLength])) ++QueueLength;
}

void DrawQueuedColumns() {
    // The runs: neighbouring queued columns, each one column right of the
    // one before it, with the same rows and texture rows. runs[i] is how
    // many columns the run that starts at entry i has from there.
    static i32 runs[ScreenWidth];
    for (i32 i = QueueLength - 1; i >= 0; --i) {
        const QueuedColumn& c = Queue[i];
        const QueuedColumn* d = i + 1 < QueueLength ? &Queue[i + 1] : nullptr;
        bool joined = d && d->x == c.x + 1 && d->top == c.top && d->bottom == c.bottom && d->acc == c.acc &&
                      d->step == c.step;
        runs[i] = joined ? runs[i + 1] + 1 : 1;
    }
    // Queued columns are filled in their order; a run, and a band of runs,
    // only join columns side by side, which share no pixel.
    for (i32 i = 0; i < QueueLength;) {
        i32 n = runs[i];
#if PILLARS_ROWS_VECTOR
        if (n < BlockRunsBelow && VectorRows()) {
            // Neighbouring columns in runs of a few columns each, many runs.
            i32 m = n, parts = 1;
            while (m < 16 && i + m < QueueLength && Queue[i + m].x == Queue[i + m - 1].x + 1 &&
                   runs[i + m] < BlockRunsBelow) {
                m += runs[i + m];
                ++parts;
            }
            if (m > 16) m = 16;
            if (parts >= BlockRunsLeast && FillBlock(&Queue[i], m)) {
                i += m;
                continue;
            }
        }
        if (n < BandRunsBelow && VectorRows()) {
            i32 widths[BandRunsMost], g = 0, m = 0;
            while (g < BandRunsMost && i + m < QueueLength && runs[i + m] < BandRunsBelow && m + runs[i + m] <= 16 &&
                   (m == 0 || Queue[i + m].x == Queue[i + m - 1].x + 1)) {
                widths[g++] = runs[i + m];
                m += runs[i + m];
            }
            if (g >= 2 && FillBand(&Queue[i], widths, g)) {
                i += m;
                continue;
            }
        }
#endif
        if (n == 1) FillColumn(Queue[i]);
        else FillRun(&Queue[i], n);
        i += n;
    }
    QueueLength = 0;
}

void DrawWallColumn(i16 x, i16 top, i16 bottom, i16 depth, i16 u, u8 texture) {
    DrawQueuedColumns();
    QueuedColumn c;
    if (PrepareColumn(x, top, bottom, depth, u, texture, c)) FillColumn(c);
}
