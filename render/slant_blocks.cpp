#include "render/slant_blocks.h"

#if PILLARS_ROWS_VECTOR
namespace {

// Columns side by side whose texture rows differ, but each of whose spans
// is at least 128 rows high, can be filled down the column: 16 rows of one
// column then take at most 16 texture rows, one after the other, of its
// texture column. A block of up to 16 such columns goes 16 rows at a time:
// the 16 texels of each column are picked from its texture column, read as
// one stretch of a copy of the texture turned on its side, and the 16 by
// 16 square of them is turned back into 16 rows of the frame. The rows
// that only some of the columns cover go a byte a row.
constexpr i32 SideRows = TextureSize + 16;
constexpr i32 SideColumns = 64;
alignas(16) u8 Side[SideColumns][SideRows];  // texture column low + l, from the block's first texture row

// The m columns from c, the texture columns low to high they take, the
// rows top to bottom they all cover, and the texture rows first to last
// those rows take.
struct Block {
    const QueuedColumn* c;
    i32 m;
    i32 low, high, top, bottom;
    i32 first, last;
};

// The 16 by 16 bytes of in, rows made columns.
PILLARS_VECTOR inline void Transpose(const Vec* in, Vec* out) {
    Vec b[2][8], c[4][4], e[8][2];
    for (int i = 0; i < 8; ++i) {
        b[0][i] = InterleaveLow8(in[2 * i], in[2 * i + 1]);
        b[1][i] = InterleaveHigh8(in[2 * i], in[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j) {
            c[2 * h][j] = InterleaveLow16(b[h][2 * j], b[h][2 * j + 1]);
            c[2 * h + 1][j] = InterleaveHigh16(b[h][2 * j], b[h][2 * j + 1]);
        }
    for (int q = 0; q < 4; ++q)
        for (int m = 0; m < 2; ++m) {
            e[2 * q][m] = InterleaveLow32(c[q][2 * m], c[q][2 * m + 1]);
            e[2 * q + 1][m] = InterleaveHigh32(c[q][2 * m], c[q][2 * m + 1]);
        }
    for (int p = 0; p < 8; ++p) {
        out[2 * p] = InterleaveLow64(e[p][0], e[p][1]);
        out[2 * p + 1] = InterleaveHigh64(e[p][0], e[p][1]);
    }
}

// The block of the m columns from c; false when they are not one: other
// textures, a span under 128 rows, texture columns 64 or more apart, fewer
// than 16 rows that all the columns cover.
bool MakeBlock(const QueuedColumn* c, i32 m, Block& b) {
    b = Block{c, m, c->u, c->u, c->top, c->bottom, TextureSize, 0};
    for (i32 l = 0; l < m; ++l) {
        if (c[l].texture != c->texture || c[l].step > 256) return false;
        if (c[l].u < b.low) b.low = c[l].u;
        if (c[l].u > b.high) b.high = c[l].u;
        if (c[l].top > b.top) b.top = c[l].top;
        if (c[l].bottom < b.bottom) b.bottom = c[l].bottom;
    }
    if (b.high - b.low >= SideColumns || b.bottom - b.top + 1 < 16) return false;
    for (i32 l = 0; l < m; ++l) {
        i32 first = static_cast<i32>(AccAt(c[l], b.top) >> 8), last = static_cast<i32>(AccAt(c[l], b.bottom) >> 8);
        if (first < b.first) b.first = first;
        if (last > b.last) b.last = last;
    }
    return true;
}

// The texture rows the block's common rows take, turned on their side into
// Side, 16 texture columns at a time; the last 16 end at the texture's
// edge or after the block's last one, going over some again. (The block's
// values are copied out first: the stores could be to anything, as far as
// the compiler knows, and would have them read again.)
PILLARS_VECTOR void TurnOnSide(const Block& b) {
    const u8* texture = b.c->texture;
    const i32 low = b.low, high = b.high, first = b.first, last = b.last;
    for (i32 u = low; u <= high; u += 16) {
        i32 base = StretchStart(u);
        for (i32 r = first; r <= last; r += 16) {
            Vec rows[16], columns[16];
            for (i32 k = 0; k < 16; ++k) {
                i32 row = r + k < TextureSize ? r + k : TextureSize - 1;  // past the last row: not used
                rows[k] = Load16(texture + row * TextureSize + base);
            }
            Transpose(rows, columns);
            for (i32 l = 0; l < 16; ++l)
                if (base + l - low >= 0 && base + l - low < SideColumns) Store16(&Side[base + l - low][r - first], columns[l]);
        }
    }
}

// Each column's row steps, times 0 to 15 in 16-bit lanes, and its side
// column.
struct BlockColumns {
    Vec steps[16][2];
    const u8* side[16];
};

PILLARS_VECTOR void SetUpColumns(const QueuedColumn* c, i32 m, i32 low, BlockColumns& k) {
    for (i32 l = 0; l < m; ++l) {
        k.steps[l][0] = Times0To7(static_cast<u32>(c[l].step));
        k.steps[l][1] = Times8To15(static_cast<u32>(c[l].step));
        k.side[l] = &Side[c[l].u - low][0];
    }
}

// Rows y to y + 15 of each of the m columns from c: its texture rows from
// the first of them on, (a + k step) >> 8 for k from 0 to 15 where a is
// the first row's accumulator less its whole rows (under 256, so that the
// sums fit 16 bits), picked out of its side column, which starts at
// texture row first. Lanes past the block repeat its first column.
PILLARS_VECTOR inline void PickColumns(const QueuedColumn* c, i32 m, i32 first, const BlockColumns& k, i32 y,
                                       Vec* columns) {
    for (i32 l = 0; l < 16; ++l) {
        if (l >= m) {
            columns[l] = columns[0];
            continue;
        }
        u32 acc = AccAt(c[l], y);
        Vec a = Splat16(acc & 0xFF);
        Vec picks = HighBytes16(Add16(a, k.steps[l][0]), Add16(a, k.steps[l][1]));
        columns[l] = Pick(Load16(k.side[l] + (static_cast<i32>(acc >> 8) - first)), picks);
    }
}

// The block's common rows, 16 at a time; the last 16 end with them, over
// some again.
PILLARS_VECTOR void FillBlockRows(const Block& b) {
    const QueuedColumn* c = b.c;
    const i32 m = b.m, first = b.first, top = b.top, bottom = b.bottom;
    BlockColumns k;
    SetUpColumns(c, m, b.low, k);
    const Tail tail = TailFor(m < 2 ? 2 : m);
    for (i32 y = top; y <= bottom; y += 16) {
        if (y + 15 > bottom) y = bottom - 15;
        Vec columns[16], rows[16];
        PickColumns(c, m, first, k, y, columns);
        Transpose(columns, rows);
        u8* to = &BackBuffer[y * ScreenWidth + c->x];
        for (i32 r = 0; r < 16; ++r, to += ScreenWidth) {
            if (m == 16) Store16(to, rows[r]);
            else StoreWidth(to, rows[r], tail);
        }
        if (y + 15 == bottom) break;
    }
}

}  // namespace

PILLARS_VECTOR bool FillBlock(const QueuedColumn* c, i32 m) {
    Block b;
    if (!MakeBlock(c, m, b)) return false;
    TurnOnSide(b);
    FillBlockRows(b);
    FillRowsOutside(c, m, b.top, b.bottom);
    return true;
}
#endif
