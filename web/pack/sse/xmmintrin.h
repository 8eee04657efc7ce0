/* The few SSE operations the colour quantizer's colour difference uses, one
 * float at a time in the same order as the vector instructions, for the
 * page's packing module (built without SIMD, for every browser). The
 * quantizer then adds up exactly as it does natively on x86-64, so the
 * page's palettes are the native tool's to the bit. */
#ifndef PILLARS_PACK_SSE_SCALAR_H
#define PILLARS_PACK_SSE_SCALAR_H

typedef struct {
    float v[4];
} __attribute__((aligned(16))) __m128;

static inline __m128 _mm_load_ps(const float* p) {
    __m128 r = {{p[0], p[1], p[2], p[3]}};
    return r;
}
static inline __m128 _mm_loadu_ps(const float* p) { return _mm_load_ps(p); }
static inline __m128 _mm_add_ps(__m128 a, __m128 b) {
    __m128 r = {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    return r;
}
static inline __m128 _mm_sub_ps(__m128 a, __m128 b) {
    __m128 r = {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
    return r;
}
static inline __m128 _mm_mul_ps(__m128 a, __m128 b) {
    __m128 r = {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    return r;
}
/* maxps gives the second operand when either is NaN or both are zero. */
static inline float pillars_sse_max(float a, float b) { return a > b ? a : b; }
static inline __m128 _mm_max_ps(__m128 a, __m128 b) {
    __m128 r = {{pillars_sse_max(a.v[0], b.v[0]), pillars_sse_max(a.v[1], b.v[1]), pillars_sse_max(a.v[2], b.v[2]),
                 pillars_sse_max(a.v[3], b.v[3])}};
    return r;
}
static inline __m128 _mm_add_ss(__m128 a, __m128 b) {
    a.v[0] = a.v[0] + b.v[0];
    return a;
}
static inline __m128 _mm_sub_ss(__m128 a, __m128 b) {
    a.v[0] = a.v[0] - b.v[0];
    return a;
}
/* The high two of b, then the high two of a. */
static inline __m128 _mm_movehl_ps(__m128 a, __m128 b) {
    __m128 r = {{b.v[2], b.v[3], a.v[2], a.v[3]}};
    return r;
}
#define _mm_shuffle_ps(a, b, imm)                                                                 \
    ((__m128){{(a).v[(imm) & 3], (a).v[((imm) >> 2) & 3], (b).v[((imm) >> 4) & 3], (b).v[((imm) >> 6) & 3]}})
static inline float _mm_cvtss_f32(__m128 a) { return a.v[0]; }

#endif
