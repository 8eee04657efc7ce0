// The few operations on 16 bytes at once that the column fills are built
// from: SSSE3 on x86-64 (chosen at run time, so the program still runs on
// a processor without it), WebAssembly's 128-bit SIMD in the browser when
// the file is compiled for it. Anywhere else PILLARS_ROWS_VECTOR is 0 and
// every column is filled a byte a row.
#pragma once

#include <cstring>

#include "platform/arith.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PILLARS_ROWS_VECTOR 1
#define PILLARS_ROWS_X86 1
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define PILLARS_ROWS_VECTOR 1
#else
#define PILLARS_ROWS_VECTOR 0
#endif

#if PILLARS_ROWS_X86
// Every routine that uses the operations is compiled for SSSE3 and runs
// only where VectorInstructionsAtHand says so.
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
// Bytes 0 to 7 of v, and bytes 8 to 15, least significant first.
PILLARS_VECTOR inline u64 LowHalf(Vec v) { return static_cast<u64>(_mm_cvtsi128_si64(v)); }
PILLARS_VECTOR inline u64 HighHalf(Vec v) { return static_cast<u64>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))); }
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
PILLARS_VECTOR inline Vec InterleaveLow8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
PILLARS_VECTOR inline Vec InterleaveHigh8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
PILLARS_VECTOR inline Vec InterleaveLow16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
PILLARS_VECTOR inline Vec InterleaveHigh16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
PILLARS_VECTOR inline Vec InterleaveLow32(Vec a, Vec b) { return _mm_unpacklo_epi32(a, b); }
PILLARS_VECTOR inline Vec InterleaveHigh32(Vec a, Vec b) { return _mm_unpackhi_epi32(a, b); }
PILLARS_VECTOR inline Vec InterleaveLow64(Vec a, Vec b) { return _mm_unpacklo_epi64(a, b); }
PILLARS_VECTOR inline Vec InterleaveHigh64(Vec a, Vec b) { return _mm_unpackhi_epi64(a, b); }

inline bool VectorInstructionsAtHand() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#elif PILLARS_ROWS_VECTOR
#define PILLARS_VECTOR
using Vec = v128_t;
inline Vec Load16(const u8* p) { return wasm_v128_load(p); }
inline void Store16(u8* p, Vec v) { wasm_v128_store(p, v); }
inline Vec Pick(Vec v, Vec lanes) { return wasm_i8x16_swizzle(v, lanes); }
inline Vec Or(Vec a, Vec b) { return wasm_v128_or(a, b); }
inline Vec FromHalves(u64 low, u64 high) { return wasm_i64x2_make(static_cast<i64>(low), static_cast<i64>(high)); }
inline u64 LowHalf(Vec v) { return static_cast<u64>(wasm_i64x2_extract_lane(v, 0)); }
inline u64 HighHalf(Vec v) { return static_cast<u64>(wasm_i64x2_extract_lane(v, 1)); }
inline Vec Splat16(u32 v) { return wasm_i16x8_splat(static_cast<i16>(v)); }
inline Vec Add16(Vec a, Vec b) { return wasm_i16x8_add(a, b); }
inline Vec Times0To7(u32 v) { return wasm_i16x8_mul(Splat16(v), wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7)); }
inline Vec Times8To15(u32 v) { return wasm_i16x8_mul(Splat16(v), wasm_i16x8_make(8, 9, 10, 11, 12, 13, 14, 15)); }
inline Vec HighBytes16(Vec a, Vec b) { return wasm_u8x16_narrow_i16x8(wasm_u16x8_shr(a, 8), wasm_u16x8_shr(b, 8)); }
inline Vec InterleaveLow8(Vec a, Vec b) {
    return wasm_i8x16_shuffle(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline Vec InterleaveHigh8(Vec a, Vec b) {
    return wasm_i8x16_shuffle(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
}
inline Vec InterleaveLow16(Vec a, Vec b) { return wasm_i16x8_shuffle(a, b, 0, 8, 1, 9, 2, 10, 3, 11); }
inline Vec InterleaveHigh16(Vec a, Vec b) { return wasm_i16x8_shuffle(a, b, 4, 12, 5, 13, 6, 14, 7, 15); }
inline Vec InterleaveLow32(Vec a, Vec b) { return wasm_i32x4_shuffle(a, b, 0, 4, 1, 5); }
inline Vec InterleaveHigh32(Vec a, Vec b) { return wasm_i32x4_shuffle(a, b, 2, 6, 3, 7); }
inline Vec InterleaveLow64(Vec a, Vec b) { return wasm_i64x2_shuffle(a, b, 0, 2); }
inline Vec InterleaveHigh64(Vec a, Vec b) { return wasm_i64x2_shuffle(a, b, 1, 3); }

// The page loads this build only in a browser that runs it.
inline bool VectorInstructionsAtHand() { return true; }
#endif

#if PILLARS_ROWS_VECTOR
// The first n bytes of v (n below 16), in as few stores as n allows.
PILLARS_VECTOR inline void StoreFirst(u8* to, Vec v, i32 n) {
    u64 bits = LowHalf(v);
    if (n & 8) {
        std::memcpy(to, &bits, 8);
        bits = HighHalf(v);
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
        u64 head = LowHalf(v), tail = LowHalf(Pick(v, t.tail));
        std::memcpy(to, &head, 8);
        std::memcpy(to + t.n - 8, &tail, 8);
    } else if (t.n > 4) {
        u32 head = static_cast<u32>(LowHalf(v)), tail = static_cast<u32>(LowHalf(Pick(v, t.tail)));
        std::memcpy(to, &head, 4);
        std::memcpy(to + t.n - 4, &tail, 4);
    } else if (t.n > 2) {
        u16 head = static_cast<u16>(LowHalf(v)), tail = static_cast<u16>(LowHalf(Pick(v, t.tail)));
        std::memcpy(to, &head, 2);
        std::memcpy(to + t.n - 2, &tail, 2);
    } else {
        StoreFirst(to, v, t.n);
    }
}
#endif
