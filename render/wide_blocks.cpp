#include "render/wide_blocks.h"

#if PILLARS_ROWS_WIDE
namespace {

// A column whose span is at least 128 rows high takes, over 64 rows of the
// screen, at most 64 texture rows one after the other of its texture
// column: with the texture turned on its side (each texture column a row
// of bytes), those are one load and one permute. Up to 16 columns go 64
// rows at a time that way, and each 16-by-16 square of the result is
// turned back into 16 rows of the frame; each row is stored for the
// columns whose span covers it.
constexpr i32 PickRows = 64;
constexpr i32 SideRows = TextureSize + PickRows;  // a pick from any texture row stays inside
alignas(64) u8 Side[TextureSize][SideRows];       // texture column u: its texture rows 0 to 127

// Side holds parts of this texture: tile bit 2 * r + h when texture rows
// 16 r to 16 r + 15 of columns 64 h to 64 h + 63 are turned.
const u8* SideOf = nullptr;
u32 SideTiles = 0;

constexpr i32 TileRows = 16, TileColumns = 64;

PILLARS_WIDE void TurnTile(const u8* texture, i32 r, i32 h) {
    Wide rows[TileRows], columns[TileRows];
    for (i32 k = 0; k < TileRows; ++k) rows[k] = LoadWide(texture + (r * TileRows + k) * TextureSize + h * TileColumns);
    TransposeQuarters(rows, columns);
    // Quarter q of columns[p] is texture column 64 h + 16 q + p.
    for (i32 p = 0; p < TileRows; ++p) {
        u8* to = &Side[h * TileColumns + p][r * TileRows];
        StoreQuarter<0>(to, columns[p]);
        StoreQuarter<1>(to + 16 * SideRows, columns[p]);
        StoreQuarter<2>(to + 32 * SideRows, columns[p]);
        StoreQuarter<3>(to + 48 * SideRows, columns[p]);
    }
}

// Turns the tiles the m columns from c read that are not turned yet.
PILLARS_WIDE void TurnTilesFor(const QueuedColumn* c, i32 m) {
    if (SideOf != c->texture) {
        SideOf = c->texture;
        SideTiles = 0;
    }
    u32 needed = 0;
    for (i32 l = 0; l < m; ++l) {
        i32 first = static_cast<i32>(static_cast<u32>(c[l].acc) >> 8) / TileRows;
        i32 last = static_cast<i32>(AccAt(c[l], c[l].bottom) >> 8) / TileRows;
        u32 rows = 0;  // tile rows first to last, of the half the column is in
        for (i32 r = first; r <= last; ++r) rows |= 1u << (2 * r);
        needed |= rows << (c[l].u / TileColumns);
    }
    for (u32 todo = needed & ~SideTiles; todo != 0; todo &= todo - 1) {
        i32 bit = __builtin_ctz(todo);
        TurnTile(c->texture, bit / 2, bit % 2);
    }
    SideTiles |= needed;
}

// Per column: its texture row steps times 0 to 63 in 16-bit lanes, and
// its side column.
struct WideColumns {
    Wide steps[WideBlockColumns][2];
    const u8* side[WideBlockColumns];
};

PILLARS_WIDE void SetUpWideColumns(const QueuedColumn* c, i32 m, WideColumns& k) {
    alignas(64) static const u16 times[2][32] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
        {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
         48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63}};
    for (i32 l = 0; l < m; ++l) {
        Wide step = Splat16Wide(static_cast<u32>(c[l].step));
        k.steps[l][0] = _mm512_mullo_epi16(step, _mm512_load_si512(times[0]));
        k.steps[l][1] = _mm512_mullo_epi16(step, _mm512_load_si512(times[1]));
        k.side[l] = Side[c[l].u];
    }
}

// Rows y to y + 63 of each of the m columns from c. Row y + j of column l
// shows texture row (a + j step) >> 8, where a is the column's accumulator
// at row y (below 0 above its span): the pick starts at that texture row
// (at 0 above the span), and the lanes are the rest in 16-bit sums, which
// fit for every row the span covers. Rows outside a span get whatever the
// pick gives; they are not stored.
PILLARS_WIDE void PickColumnsWide(const QueuedColumn* c, i32 m, const WideColumns& k, i32 y, Wide* columns) {
    for (i32 l = 0; l < WideBlockColumns; ++l) {
        if (l >= m) {
            columns[l] = columns[0];
            continue;
        }
        i32 a = c[l].acc + (y - c[l].top) * c[l].step;
        i32 base = a < 0 ? 0 : a >> 8;
        if (base > TextureSize) base = TextureSize;  // past the span: not stored
        Wide from = Splat16Wide(static_cast<u32>(a - base * 256));
        Wide lanes = HighBytesWide(Add16Wide(from, k.steps[l][0]), Add16Wide(from, k.steps[l][1]));
        columns[l] = PickOf64(LoadWide(k.side[l] + base), lanes);
    }
}

// The columns that cover each row: the rows all m cover take every column,
// the others those whose span reaches them.
struct RowCover {
    __m256i tops, bottoms;
    i32 top, bottom;  // the rows all the columns cover
    u16 all;
};

PILLARS_WIDE RowCover CoverOf(const QueuedColumn* c, i32 m) {
    alignas(32) i16 tops[WideBlockColumns], bottoms[WideBlockColumns];
    RowCover r{};
    r.top = c->top;
    r.bottom = c->bottom;
    for (i32 l = 0; l < WideBlockColumns; ++l) {
        tops[l] = l < m ? static_cast<i16>(c[l].top) : i16{32767};
        bottoms[l] = l < m ? static_cast<i16>(c[l].bottom) : i16{-32768};
        if (l < m && c[l].top > r.top) r.top = c[l].top;
        if (l < m && c[l].bottom < r.bottom) r.bottom = c[l].bottom;
    }
    r.tops = _mm256_load_si256(reinterpret_cast<const __m256i*>(tops));
    r.bottoms = _mm256_load_si256(reinterpret_cast<const __m256i*>(bottoms));
    r.all = static_cast<u16>((1u << m) - 1);
    return r;
}

PILLARS_WIDE inline u16 ColumnsCovering(const RowCover& r, i32 y) {
    if (y >= r.top && y <= r.bottom) return r.all;
    __m256i row = _mm256_set1_epi16(static_cast<short>(y));
    return _mm256_cmple_epi16_mask(r.tops, row) & _mm256_cmpge_epi16_mask(r.bottoms, row);
}

// Rows y to y + 63 (those up to last) of the block, from its columns
// turned into rows.
template <int Q>
PILLARS_WIDE inline void StoreQuarterRows(const Wide* rows, const RowCover& cover, u8* to, i32 y, i32 last) {
    for (i32 p = 0; p < 16; ++p) {
        i32 row = y + Q * 16 + p;
        if (row > last) return;
        StoreQuarterMasked<Q>(to + row * ScreenWidth, rows[p], ColumnsCovering(cover, row));
    }
}

}  // namespace

PILLARS_WIDE bool FillBlockWide(const QueuedColumn* c, i32 m) {
    i32 top = c->top, bottom = c->bottom;
    for (i32 l = 0; l < m; ++l) {
        if (c[l].texture != c->texture || c[l].step > 256) return false;
        if (c[l].top < top) top = c[l].top;
        if (c[l].bottom > bottom) bottom = c[l].bottom;
    }
    TurnTilesFor(c, m);
    WideColumns k;
    SetUpWideColumns(c, m, k);
    const RowCover cover = CoverOf(c, m);
    u8* to = &BackBuffer[c->x];
    for (i32 y = top; y <= bottom; y += PickRows) {
        Wide columns[WideBlockColumns], rows[WideBlockColumns];
        PickColumnsWide(c, m, k, y, columns);
        TransposeQuarters(columns, rows);
        StoreQuarterRows<0>(rows, cover, to, y, bottom);
        StoreQuarterRows<1>(rows, cover, to, y, bottom);
        StoreQuarterRows<2>(rows, cover, to, y, bottom);
        StoreQuarterRows<3>(rows, cover, to, y, bottom);
    }
    return true;
}

void ForgetSideTexture() {
    SideOf = nullptr;
    SideTiles = 0;
}
#endif
