#include "render/wide_blocks.h"

#include "assets/texture_library.h"

#if PILLARS_ROWS_WIDE
namespace {

// A column whose span is at least 128 rows high takes, over 64 rows of the
// screen, at most 64 texture rows one after the other of its texture
// column: with the texture turned on its side (each texture column a row
// of bytes), those are one load and one permute. A block, the columns of
// one 64-column stretch of the frame lines, goes 64 rows at a time: its
// columns are picked 16 at a time, each 16-by-16 square of them turned
// back into rows, and the squares' rows put together into whole lines,
// each stored for the columns whose span covers its row.
constexpr i32 PickRows = 64;
constexpr i32 SideRows = TextureSize + PickRows;  // a pick from any texture row stays inside
// Texture t's column u: its texture rows 0 to 127.
alignas(64) u8 Side[TextureCount][TextureSize][SideRows];

// Bit 2 r + h of SideTiles[t]: texture rows 16 r to 16 r + 15 of columns
// 64 h to 64 h + 63 of texture t are turned.
constexpr i32 TileRows = 16, TileColumns = 64;
u32 SideTiles[TextureCount];
bool TexturesKept = false;

PILLARS_WIDE void TurnTile(i32 t, i32 r, i32 h) {
    const u8* texture = &TextureLibrary[t * TextureSize * TextureSize];
    Wide rows[TileRows], columns[TileRows];
    for (i32 k = 0; k < TileRows; ++k) rows[k] = LoadWide(texture + (r * TileRows + k) * TextureSize + h * TileColumns);
    TransposeQuarters(rows, columns);
    // Quarter q of columns[p] is texture column 64 h + 16 q + p.
    for (i32 p = 0; p < TileRows; ++p) {
        u8* to = &Side[t][h * TileColumns + p][r * TileRows];
        StoreQuarter<0>(to, columns[p]);
        StoreQuarter<1>(to + 16 * SideRows, columns[p]);
        StoreQuarter<2>(to + 32 * SideRows, columns[p]);
        StoreQuarter<3>(to + 48 * SideRows, columns[p]);
    }
}

i32 TextureOf(const QueuedColumn& c) {
    return static_cast<i32>((c.texture - TextureLibrary) / (TextureSize * TextureSize));
}

// Turns the tiles the m columns from c read that are not turned yet.
PILLARS_WIDE void TurnTilesFor(const QueuedColumn* c, i32 m) {
    const i32 t = TextureOf(*c);
    u32 needed = 0;
    for (i32 l = 0; l < m; ++l) {
        i32 first = static_cast<i32>(static_cast<u32>(c[l].acc) >> 8) / TileRows;
        i32 last = static_cast<i32>(AccAt(c[l], c[l].bottom) >> 8) / TileRows;
        u32 rows = 0;  // tile rows first to last, of the half the column is in
        for (i32 r = first; r <= last; ++r) rows |= 1u << (2 * r);
        needed |= rows << (c[l].u / TileColumns);
    }
    for (u32 todo = needed & ~SideTiles[t]; todo != 0; todo &= todo - 1) {
        i32 bit = __builtin_ctz(todo);
        TurnTile(t, bit / 2, bit % 2);
    }
    SideTiles[t] |= needed;
}

constexpr i32 LineColumns = 64, GroupColumns = 16, LineGroups = LineColumns / GroupColumns;

// A block: lane j of its lines is frame column x + j; lanes first to
// first + m - 1 are its m columns from c. Each lane's values lie side by
// side with the other lanes', to be worked out 16 lanes at a time; a lane
// without a column walks nothing and covers no row.
struct LineBlock {
    const QueuedColumn* c;
    i32 m, x, first;
    i32 least, most;  // the rows any of its columns covers
    i32 top, bottom;  // the rows all of them cover
    WideMask all;
    i32 firstGroup, groups;  // the groups of 16 lanes that have columns
    alignas(64) i32 acc[LineColumns];
    alignas(64) i32 tops[LineColumns];
    alignas(64) i32 steps[LineColumns];
    alignas(64) i16 spanTops[LineColumns];
    alignas(64) i16 spanBottoms[LineColumns];
    const u8* side[LineColumns];
    Wide times[LineColumns][2];  // the lane's step times 0 to 31 and 32 to 63, in 16-bit lanes
};

// Where a pick of 64 rows from row y starts for each lane: the texture row
// (base) and the rest below it (from, in its low 16 bits).
struct BlockPicks {
    alignas(64) i32 base[LineColumns];
    alignas(64) i32 from[LineColumns];
    Wide firsts, lasts;  // each lane's first and last row from y, in bytes: -128 to 127
};

PILLARS_WIDE void SetUpLanes(LineBlock& b) {
    alignas(64) static const u16 times[2][32] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
        {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
         48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63}};
    const u8* side = Side[TextureOf(*b.c)][0];
    for (i32 h = 0; h < 2; ++h) {
        _mm512_store_si512(b.spanTops + 32 * h, _mm512_set1_epi16(32767));
        _mm512_store_si512(b.spanBottoms + 32 * h, _mm512_set1_epi16(-32768));
    }
    // Only the groups with columns are picked.
    for (i32 j = b.firstGroup * GroupColumns; j < (b.firstGroup + b.groups) * GroupColumns; ++j) {
        i32 l = j - b.first;
        const QueuedColumn* c = l >= 0 && l < b.m ? &b.c[l] : nullptr;
        b.acc[j] = c ? c->acc : 0;
        b.tops[j] = c ? c->top : 0;
        b.steps[j] = c ? c->step : 0;
        b.spanTops[j] = c ? static_cast<i16>(c->top) : i16{32767};
        b.spanBottoms[j] = c ? static_cast<i16>(c->bottom) : i16{-32768};
        b.side[j] = side + (c ? c->u : 0) * SideRows;
        Wide step = Splat16Wide(static_cast<u32>(b.steps[j]));
        b.times[j][0] = _mm512_mullo_epi16(step, _mm512_load_si512(times[0]));
        b.times[j][1] = _mm512_mullo_epi16(step, _mm512_load_si512(times[1]));
    }
}

PILLARS_WIDE void MakeBlock(const QueuedColumn* c, i32 m, LineBlock& b) {
    b.c = c;
    b.m = m;
    b.x = c->x / LineColumns * LineColumns;
    b.first = c->x - b.x;
    b.least = b.top = c->top;
    b.most = b.bottom = c->bottom;
    for (i32 l = 1; l < m; ++l) {
        if (c[l].top < b.least) b.least = c[l].top;
        if (c[l].top > b.top) b.top = c[l].top;
        if (c[l].bottom > b.most) b.most = c[l].bottom;
        if (c[l].bottom < b.bottom) b.bottom = c[l].bottom;
    }
    b.all = FirstBytes(b.first + m) & ~FirstBytes(b.first);
    b.firstGroup = b.first / GroupColumns;
    b.groups = (b.first + m - 1) / GroupColumns - b.firstGroup + 1;
    SetUpLanes(b);
}

// The picks from row y, 16 lanes at a time: a, the lane's accumulator at
// row y, is below 0 above its span; the pick then starts at texture row 0,
// and past it (where it stores nothing) at 128 at most.
PILLARS_WIDE void PicksFrom(const LineBlock& b, i32 y, BlockPicks& k) {
    const __m512i row = _mm512_set1_epi32(y), zero = _mm512_setzero_si512(), last = _mm512_set1_epi32(TextureSize);
    for (i32 j = b.firstGroup * GroupColumns; j < (b.firstGroup + b.groups) * GroupColumns; j += 16) {
        __m512i rows = _mm512_sub_epi32(row, _mm512_load_si512(b.tops + j));
        __m512i a = _mm512_add_epi32(_mm512_load_si512(b.acc + j), _mm512_mullo_epi32(rows, _mm512_load_si512(b.steps + j)));
        __m512i base = Min32Wide(Max32Wide(ShiftRight32Wide(a, 8), zero), last);
        _mm512_store_si512(k.base + j, base);
        _mm512_store_si512(k.from + j, _mm512_sub_epi32(a, ShiftLeft32Wide(base, 8)));
    }
    // Rows relative to y, held to bytes: a lane without a column starts at
    // 127 and ends at -128, before it starts.
    const Wide y16 = _mm512_set1_epi16(static_cast<short>(y));
    Wide tops[2], bottoms[2];
    for (i32 h = 0; h < 2; ++h) {
        tops[h] = _mm512_subs_epi16(_mm512_load_si512(b.spanTops + 32 * h), y16);
        bottoms[h] = _mm512_subs_epi16(_mm512_load_si512(b.spanBottoms + 32 * h), y16);
    }
    k.firsts = NarrowHeld16Wide(tops[0], tops[1]);
    k.lasts = NarrowHeld16Wide(bottoms[0], bottoms[1]);
}

// The lanes of the block whose column covers row y + r, r being r in
// every byte of rows.
PILLARS_WIDE inline WideMask LanesCovering(const LineBlock& b, const BlockPicks& k, i32 y, i32 r, Wide rows) {
    if (y + r >= b.top && y + r <= b.bottom) return b.all;
    return _mm512_cmple_epi8_mask(k.firsts, rows) & _mm512_cmpge_epi8_mask(k.lasts, rows);
}

// Rows y to y + 63 of lane j. Row y + i shows texture row
// (a + i step) >> 8, where a is the lane's accumulator at row y: the pick
// starts at that texture row, and the lanes are the rest in 16-bit sums,
// which fit for every row the span covers. Rows outside the span get
// whatever the pick gives; they are not stored.
PILLARS_WIDE inline Wide PickLane(const LineBlock& b, const BlockPicks& k, i32 j) {
    const Wide from = _mm512_set1_epi16(static_cast<short>(k.from[j]));
    const Wide lanes = HighBytesWide(Add16Wide(from, b.times[j][0]), Add16Wide(from, b.times[j][1]));
    return PickOf64(LoadWide(b.side[j] + k.base[j]), lanes);
}

// Rows y to y + 63 of group g of the block, turned: quarter q of out[p] is
// row y + 16 q + p of the group's 16 lanes. Lanes without a column hold
// zeros, never stored.
PILLARS_WIDE void PickGroup(const LineBlock& b, const BlockPicks& k, i32 g, Wide* out) {
    Wide columns[GroupColumns];
    for (i32 l = 0; l < GroupColumns; ++l) {
        i32 j = g * GroupColumns + l;
        columns[l] = b.all >> j & 1 ? PickLane(b, k, j) : _mm512_setzero_si512();
    }
    TransposeQuarters(columns, out);
}

// The four groups' rows p, 16 + p, 32 + p and 48 + p put together into
// whole lines, from quarter q of group g's in[g] into quarter g of out[q].
PILLARS_WIDE inline void JoinQuarters(const Wide* in, Wide* out) {
    Wide ab01 = QuartersOf<0x44>(in[0], in[1]), ab23 = QuartersOf<0xEE>(in[0], in[1]);
    Wide cd01 = QuartersOf<0x44>(in[2], in[3]), cd23 = QuartersOf<0xEE>(in[2], in[3]);
    out[0] = QuartersOf<0x88>(ab01, cd01);
    out[1] = QuartersOf<0xDD>(ab01, cd01);
    out[2] = QuartersOf<0x88>(ab23, cd23);
    out[3] = QuartersOf<0xDD>(ab23, cd23);
}

// Rows y to y + 63 of the block, those from first to last, when its
// columns are all in one group: its squares' rows stored as they are.
PILLARS_WIDE void FillGroupRows(const LineBlock& b, const BlockPicks& k, i32 y, i32 first, i32 last) {
    Wide square[GroupColumns];
    PickGroup(b, k, b.firstGroup, square);
    const i32 shift = b.firstGroup * GroupColumns;
    u8* to = &BackBuffer[b.x + shift];
    Wide rows[LineGroups];
    for (i32 q = 0; q < LineGroups; ++q) rows[q] = _mm512_set1_epi8(static_cast<char>(q * GroupColumns));
    for (i32 p = 0; p < GroupColumns; ++p) {
        for (i32 q = 0; q < LineGroups; ++q) {
            i32 r = q * GroupColumns + p;
            if (y + r < first || y + r > last) continue;
            u16 lanes = static_cast<u16>(LanesCovering(b, k, y, r, rows[q]) >> shift);
            u8* line = to + (y + r) * ScreenWidth;
            switch (q) {
                case 0: StoreQuarterMasked<0>(line, square[p], lanes); break;
                case 1: StoreQuarterMasked<1>(line, square[p], lanes); break;
                case 2: StoreQuarterMasked<2>(line, square[p], lanes); break;
                default: StoreQuarterMasked<3>(line, square[p], lanes); break;
            }
        }
        for (Wide& r : rows) r = _mm512_add_epi8(r, _mm512_set1_epi8(1));
    }
}

// Rows y to y + 63 of the block, those from first to last: the squares'
// rows put together into whole lines.
PILLARS_WIDE void FillLineRows(const LineBlock& b, const BlockPicks& k, i32 y, i32 first, i32 last) {
    // The groups' turned squares, [group][p]; a group without columns is
    // never stored, whatever it holds.
    Wide squares[LineGroups][GroupColumns];
    for (i32 g = b.firstGroup; g < b.firstGroup + b.groups; ++g) PickGroup(b, k, g, squares[g]);
    u8* to = &BackBuffer[b.x];
    Wide rows[LineGroups];
    for (i32 q = 0; q < LineGroups; ++q) rows[q] = _mm512_set1_epi8(static_cast<char>(q * GroupColumns));
    for (i32 p = 0; p < GroupColumns; ++p) {
        const Wide in[LineGroups] = {squares[0][p], squares[1][p], squares[2][p], squares[3][p]};
        Wide lines[LineGroups];
        JoinQuarters(in, lines);
        for (i32 q = 0; q < LineGroups; ++q) {
            i32 r = q * GroupColumns + p;
            if (y + r >= first && y + r <= last)
                StoreWideMasked(to + (y + r) * ScreenWidth, lines[q], LanesCovering(b, k, y, r, rows[q]));
        }
        for (Wide& r : rows) r = _mm512_add_epi8(r, _mm512_set1_epi8(1));
    }
}

}  // namespace

PILLARS_WIDE bool PlanBlockWide(const QueuedColumn* c, i32 m) {
    if (c->x % LineColumns + m > LineColumns) return false;
    for (i32 l = 0; l < m; ++l)
        if (c[l].texture != c->texture || c[l].step > 256) return false;
    TurnTilesFor(c, m);
    return true;
}

PILLARS_WIDE void FillBlockRowsWide(const QueuedColumn* c, i32 m, i32 y0, i32 y1) {
    LineBlock b;
    MakeBlock(c, m, b);
    if (y0 < b.least) y0 = b.least;
    if (y1 > b.most) y1 = b.most;
    // Picks of 64 rows from y0; the last ends at y1, over some again.
    for (i32 y = y0; y <= y1; y += PickRows) {
        i32 from = y;
        if (y + PickRows - 1 > y1 && y1 - PickRows + 1 >= y0) y = y1 - PickRows + 1;
        BlockPicks k;
        PicksFrom(b, y, k);
        if (b.groups == 1) FillGroupRows(b, k, y, from, y1);
        else FillLineRows(b, k, y, from, y1);
    }
}

PILLARS_WIDE bool FillBlockWide(const QueuedColumn* c, i32 m) {
    if (!PlanBlockWide(c, m)) return false;
    FillBlockRowsWide(c, m, 0, ScreenHeight - 1);
    return true;
}

void KeepTexturesTurned(bool keep) {
    TexturesKept = keep;
    for (u32& tiles : SideTiles) tiles = 0;
}

void ForgetSideTexture() {
    if (TexturesKept) return;
    for (u32& tiles : SideTiles) tiles = 0;
}
#endif
