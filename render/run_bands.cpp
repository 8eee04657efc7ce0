#include "render/run_bands.h"

#if PILLARS_ROWS_VECTOR
namespace {

// Over the rows all the band's runs cover, a row of the band is put
// together from one stretch of the texture row of each run and goes out in
// one store, not one or more for each run. The other rows go a byte a row.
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

PILLARS_VECTOR void FillBandRowsOf(const BandRun* r, i32 g, i32 width, u8* to, i32 rows) {
    switch (g) {
        case 2: FillBandRows<2>(r, width, to, rows); break;
        case 3: FillBandRows<3>(r, width, to, rows); break;
        case 4: FillBandRows<4>(r, width, to, rows); break;
        case 5: FillBandRows<5>(r, width, to, rows); break;
        case 6: FillBandRows<6>(r, width, to, rows); break;
        case 7: FillBandRows<7>(r, width, to, rows); break;
        default: FillBandRows<8>(r, width, to, rows); break;
    }
}

// The rows that all g runs from c (with the widths in n) cover, top to
// bottom; false when there are none.
bool CommonRows(const QueuedColumn* c, const i32* n, i32 g, i32& top, i32& bottom) {
    top = c->top;
    bottom = c->bottom;
    for (i32 j = 0, width = 0; j < g; width += n[j++]) {
        const QueuedColumn* k = c + width;
        if (k->top > top) top = k->top;
        if (k->bottom < bottom) bottom = k->bottom;
    }
    return top <= bottom;
}

// The stretch and the lanes of the run of n columns from k, whose first
// column is the band's lane lane0, from the band's first common row top
// on; false when its texture columns lie 16 or more apart.
PILLARS_VECTOR bool PlanBandRun(const QueuedColumn* k, i32 n, i32 lane0, i32 top, BandRun& r) {
    i32 low = k->u, high = k->u;
    for (i32 l = 1; l < n; ++l) {
        if (k[l].u < low) low = k[l].u;
        if (k[l].u > high) high = k[l].u;
    }
    if (high - low >= 16) return false;
    i32 base = StretchStart(low);
    // Lanes lane0 to lane0 + n - 1 pick the run's texture columns, put
    // together in two halves in registers (a load of bytes just stored one
    // by one would wait for the stores).
    u64 picks[2] = {0x8080808080808080u, 0x8080808080808080u};
    for (i32 l = 0; l < n; ++l) {
        i32 lane = lane0 + l, shift = (lane & 7) * 8;
        u64 byte = static_cast<u8>(k[l].u - base);
        if (lane < 8) picks[0] = (picks[0] & ~(u64{0xFF} << shift)) | byte << shift;
        else picks[1] = (picks[1] & ~(u64{0xFF} << shift)) | byte << shift;
    }
    r.from = k->texture + base;
    r.step = static_cast<u32>(k->step);
    r.acc = AccAt(*k, top);
    r.lanes = FromHalves(picks[0], picks[1]);
    return true;
}

}  // namespace

PILLARS_VECTOR bool FillBand(const QueuedColumn* c, const i32* n, i32 g) {
    i32 top, bottom;
    if (!CommonRows(c, n, g, top, bottom)) return false;
    BandRun r[BandRunsMost];
    i32 width = 0;
    for (i32 j = 0; j < g; width += n[j++])
        if (!PlanBandRun(c + width, n[j], width, top, r[j])) return false;
    FillBandRowsOf(r, g, width, &BackBuffer[top * ScreenWidth + c->x], bottom - top + 1);
    FillRowsOutside(c, width, top, bottom);
    return true;
}
#endif
