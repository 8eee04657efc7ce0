// Operations on 64 bytes at once for the column fills, where the processor
// has AVX-512 with its byte permutes (VBMI): a whole texture row of 128
// bytes is then two registers, and any 64 of its texels go into one in a
// single permute. Chosen at run time; anywhere else PILLARS_ROWS_WIDE is 0
// and the 16-byte fills of vector_ops.h do the work.
#pragma once

#include "platform/arith.h"
#include "render/vector_ops.h"

#if PILLARS_ROWS_X86
#define PILLARS_ROWS_WIDE 1
#else
#define PILLARS_ROWS_WIDE 0
#endif

#if PILLARS_ROWS_WIDE
#define PILLARS_WIDE __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

using Wide = __m512i;
using WideMask = __mmask64;

PILLARS_WIDE inline Wide LoadWide(const u8* p) { return _mm512_loadu_si512(p); }
PILLARS_WIDE inline void StoreWide(u8* p, Wide v) { _mm512_storeu_si512(p, v); }
// The bytes of v whose bit in mask is set; the others in memory stay.
PILLARS_WIDE inline void StoreWideMasked(u8* p, Wide v, WideMask mask) { _mm512_mask_storeu_epi8(p, mask, v); }
// The mask of the first n bytes (n from 0 to 64).
inline WideMask FirstBytes(i32 n) { return n >= 64 ? ~WideMask{0} : (WideMask{1} << n) - 1; }

// Byte i of the result is byte lanes[i] (0 to 127, higher bits ignored) of
// the 128 bytes low then high: one texture row.
PILLARS_WIDE inline Wide PickOf128(Wide low, Wide lanes, Wide high) { return _mm512_permutex2var_epi8(low, lanes, high); }
// Byte i of the result is byte lanes[i] (0 to 63, higher bits ignored) of v.
PILLARS_WIDE inline Wide PickOf64(Wide v, Wide lanes) { return _mm512_maskz_permutexvar_epi8(~WideMask{0}, lanes, v); }

PILLARS_WIDE inline Wide Splat16Wide(u32 v) { return _mm512_set1_epi16(static_cast<short>(v)); }
PILLARS_WIDE inline Wide Add16Wide(Wide a, Wide b) { return _mm512_add_epi16(a, b); }
// The 16-bit values of a then b, each shifted right by 8, as 64 bytes in
// their order.
PILLARS_WIDE inline Wide HighBytesWide(Wide a, Wide b) {
    alignas(64) static const u8 odd[64] = {
        1,  3,  5,  7,  9,  11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33,  35,  37,  39,  41,  43,
        45, 47, 49, 51, 53, 55, 57, 59, 61, 63, 65, 67, 69, 71, 73, 75, 77,  79,  81,  83,  85,  87,
        89, 91, 93, 95, 97, 99, 101, 103, 105, 107, 109, 111, 113, 115, 117, 119, 121, 123, 125, 127};
    return _mm512_permutex2var_epi8(a, _mm512_load_si512(odd), b);
}

// (Several operations are written as their zero-masking forms with every
// lane kept, the same instruction: g++ 12's headers make the plain forms
// from an undefined value, and warn of it.)
inline constexpr __mmask16 AllLanes32 = 0xFFFF;
inline constexpr __mmask8 AllLanes64 = 0xFF;

// 32-bit lanes: shifts, the greater and the lesser of each pair.
PILLARS_WIDE inline Wide ShiftRight32Wide(Wide a, unsigned n) { return _mm512_maskz_srai_epi32(AllLanes32, a, n); }
PILLARS_WIDE inline Wide ShiftLeft32Wide(Wide a, unsigned n) { return _mm512_maskz_slli_epi32(AllLanes32, a, n); }
PILLARS_WIDE inline Wide Max32Wide(Wide a, Wide b) { return _mm512_maskz_max_epi32(AllLanes32, a, b); }
PILLARS_WIDE inline Wide Min32Wide(Wide a, Wide b) { return _mm512_maskz_min_epi32(AllLanes32, a, b); }
// The 16-bit lanes of a then b, each held to -128..127, as 64 bytes.
PILLARS_WIDE inline Wide NarrowHeld16Wide(Wide a, Wide b) {
    const __m256i low = _mm512_maskz_cvtsepi16_epi8(0xFFFFFFFFu, a), high = _mm512_maskz_cvtsepi16_epi8(0xFFFFFFFFu, b);
    return _mm512_maskz_inserti64x4(AllLanes64, _mm512_castsi256_si512(low), high, 1);
}

// Quarters of a and b: quarters 0 and 1 of the result are those of a that
// bits 0-1 and 2-3 of Pattern name, quarters 2 and 3 those of b that bits
// 4-5 and 6-7 name.
template <int Pattern>
PILLARS_WIDE inline Wide QuartersOf(Wide a, Wide b) {
    return _mm512_maskz_shuffle_i64x2(AllLanes64, a, b, Pattern);
}

// Within each of the four 16-byte quarters, the low and high halves of a
// and b interleaved, by 8, 16, 32 and 64 bits.
PILLARS_WIDE inline Wide InterleaveLow8Wide(Wide a, Wide b) { return _mm512_unpacklo_epi8(a, b); }
PILLARS_WIDE inline Wide InterleaveHigh8Wide(Wide a, Wide b) { return _mm512_unpackhi_epi8(a, b); }
PILLARS_WIDE inline Wide InterleaveLow16Wide(Wide a, Wide b) { return _mm512_unpacklo_epi16(a, b); }
PILLARS_WIDE inline Wide InterleaveHigh16Wide(Wide a, Wide b) { return _mm512_unpackhi_epi16(a, b); }
PILLARS_WIDE inline Wide InterleaveLow32Wide(Wide a, Wide b) { return _mm512_maskz_unpacklo_epi32(AllLanes32, a, b); }
PILLARS_WIDE inline Wide InterleaveHigh32Wide(Wide a, Wide b) { return _mm512_maskz_unpackhi_epi32(AllLanes32, a, b); }
PILLARS_WIDE inline Wide InterleaveLow64Wide(Wide a, Wide b) { return _mm512_maskz_unpacklo_epi64(AllLanes64, a, b); }
PILLARS_WIDE inline Wide InterleaveHigh64Wide(Wide a, Wide b) { return _mm512_maskz_unpackhi_epi64(AllLanes64, a, b); }

// The 16 by 16 bytes of each quarter of in[0..15], rows made columns:
// quarter q of out[p] is byte p of quarter q of each in[k], k from 0 to 15.
PILLARS_WIDE inline void TransposeQuarters(const Wide* in, Wide* out) {
    Wide b[2][8], c[4][4], e[8][2];
    for (int i = 0; i < 8; ++i) {
        b[0][i] = InterleaveLow8Wide(in[2 * i], in[2 * i + 1]);
        b[1][i] = InterleaveHigh8Wide(in[2 * i], in[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j) {
            c[2 * h][j] = InterleaveLow16Wide(b[h][2 * j], b[h][2 * j + 1]);
            c[2 * h + 1][j] = InterleaveHigh16Wide(b[h][2 * j], b[h][2 * j + 1]);
        }
    for (int q = 0; q < 4; ++q)
        for (int m = 0; m < 2; ++m) {
            e[2 * q][m] = InterleaveLow32Wide(c[q][2 * m], c[q][2 * m + 1]);
            e[2 * q + 1][m] = InterleaveHigh32Wide(c[q][2 * m], c[q][2 * m + 1]);
        }
    for (int p = 0; p < 8; ++p) {
        out[2 * p] = InterleaveLow64Wide(e[p][0], e[p][1]);
        out[2 * p + 1] = InterleaveHigh64Wide(e[p][0], e[p][1]);
    }
}

// Quarter Q of v, the bytes whose bit in mask is set, to p.
template <int Q>
PILLARS_WIDE inline void StoreQuarterMasked(u8* p, Wide v, u16 mask) {
    _mm_mask_storeu_epi8(p, mask, _mm512_maskz_extracti32x4_epi32(0xF, v, Q));
}
template <int Q>
PILLARS_WIDE inline void StoreQuarter(u8* p, Wide v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm512_maskz_extracti32x4_epi32(0xF, v, Q));
}

inline bool WideInstructionsAtHand() {
    static const bool have = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
    return have;
}
#endif
