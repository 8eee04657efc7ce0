// The integer and floating-point behaviour of the 32-bit target, written out.
//
// The program was built for a 32-bit x86 machine whose arithmetic wraps, whose
// stores to 16-bit variables keep the low 16 bits, and whose FPU truncates an
// out-of-range value to the "integer indefinite" 80000000h. In C++ several of
// these are undefined, so every such operation goes through one of these
// helpers instead of relying on the compiler.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

using i8 = std::int8_t;
using u8 = std::uint8_t;
using i16 = std::int16_t;
using u16 = std::uint16_t;
using i32 = std::int32_t;
using u32 = std::uint32_t;
using i64 = std::int64_t;
using u64 = std::uint64_t;

// Low 32 bits of a wider value, as a two's-complement signed number.
constexpr i32 Wrap32(i64 v) { return static_cast<i32>(static_cast<u32>(static_cast<u64>(v))); }

constexpr i32 Add32(i32 a, i32 b) { return Wrap32(static_cast<i64>(a) + b); }
constexpr i32 Sub32(i32 a, i32 b) { return Wrap32(static_cast<i64>(a) - b); }
constexpr i32 Mul32(i32 a, i32 b) { return Wrap32(static_cast<i64>(a) * b); }

// Signed division truncating toward zero. The one quotient that does not fit,
// -2147483648 div -1, wraps to -2147483648 instead of trapping. The divisor
// must not be 0.
constexpr i32 Div32(i32 a, i32 b) { return Wrap32(static_cast<i64>(a) / b); }

// A value stored into a 16-bit variable keeps its low 16 bits.
constexpr i16 Low16(i32 v) { return static_cast<i16>(static_cast<u16>(static_cast<u32>(v))); }

// Arithmetic shift right: division by 2^n rounding toward minus infinity.
constexpr i32 Sar32(i32 v, int n) { return v >> n; }

// Truncation toward zero to a 32-bit integer, as the FPU's store does: a value
// that does not fit (or is not a number) gives the integer indefinite,
// -2147483648.
inline i32 TruncToI32(long double v) {
    if (!(v > -2147483649.0L && v < 2147483648.0L)) return INT32_MIN;
    return static_cast<i32>(v);
}

// The same for a double (or a float, which converts to double exactly).
inline i32 TruncToI32(double v) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return static_cast<i32>(v);
}

// Round to nearest, ties to even, to a 32-bit integer (the FPU's default
// rounding); out of range gives the integer indefinite.
inline i32 RoundToI32(long double v) {
    long double r = std::nearbyintl(v);
    if (!(r >= -2147483648.0L && r <= 2147483647.0L)) return INT32_MIN;
    return static_cast<i32>(r);
}

// pi to the precision of the FPU's extended format, and of double.
inline constexpr long double Pi = 3.141592653589793238462643383279502884L;
inline constexpr double PiDouble = 3.141592653589793238462643383279502884;

// Where a computation is known to give the same stored results in double
// precision as in extended, it is done in double; that needs each double
// operation rounded to double, not held wider.
static_assert(FLT_EVAL_METHOD == 0, "double expressions must be evaluated in double precision");
