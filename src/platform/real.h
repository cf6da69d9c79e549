// The interpreter's number type: an extended real with a 64-bit mantissa and
// a 15-bit exponent, named once so every value, store and file uses the same.
// On x86 it is the hardware long double (the x87 80-bit format); elsewhere
// (the 128-bit quad of 64-bit ARM, or a plain double) the same format in
// software.
#pragma once

#include <cfloat>

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
using tReal = long double;
#define PELKO_HARDWARE_REAL 1
#else
#include "platform/softreal.h"
using tReal = tSoftReal;
#define PELKO_HARDWARE_REAL 0
// The std:: names of <cmath> reach the software type too, so that the calls
// read the same on every machine.
namespace std {
using ::acos, ::acosh, ::asin, ::asinh, ::atan, ::atanh, ::ceil, ::cos, ::cosh, ::exp, ::fabs, ::floor, ::fmod,
    ::frexp, ::isfinite, ::isinf, ::isnan, ::ldexp, ::log, ::log10, ::nearbyint, ::nextafter, ::pow, ::rint, ::round, ::signbit, ::sin,
    ::sinh, ::sqrt, ::tan, ::tanh, ::trunc, ::truncl;
template <>
class numeric_limits<tSoftReal> {
public:
    static constexpr bool is_specialized = true;
    static constexpr bool has_infinity = true;
    static constexpr bool has_quiet_NaN = true;
    static constexpr int digits = 64;
    static constexpr int max_exponent = 16384;
    static constexpr int min_exponent = -16381;
    static constexpr tSoftReal infinity() { return tSoftReal::Infinity(false); }
    static constexpr tSoftReal quiet_NaN() { return tSoftReal::FromBits(0xC000000000000000ull, 0x7FFF); }
    static constexpr tSoftReal max() { return tSoftReal::FromBits(~0ull, 0x7FFE); }
    static constexpr tSoftReal lowest() { return tSoftReal::FromBits(~0ull, 0xFFFE); }
    static constexpr tSoftReal min() { return tSoftReal::FromBits(1ull << 63, 1); }
    static constexpr tSoftReal denorm_min() { return tSoftReal::FromBits(1, 0); }
    static constexpr tSoftReal epsilon() { return tSoftReal::FromBits(1ull << 63, 0x3FFF - 63); }
};
}  // namespace std
#endif

#include <bit>
#include <cstdint>
#include <cstring>

// The value as a 64-bit integer, when it is a whole number within
// -2^63 < n < 2^63 (not -0, which prints and divides as its own value):
// read from its bits with integer operations, so that nothing passes
// through the extended unit.
inline bool WholeOfBits(const tReal* where, int64_t& out) {
    uint64_t mant;
    uint16_t signExp;
    std::memcpy(&mant, reinterpret_cast<const char*>(where), sizeof mant);
    std::memcpy(&signExp, reinterpret_cast<const char*>(where) + 8, sizeof signExp);
    if (mant == 0) {
        out = 0;
        return signExp == 0;  // +0 only (an exponent with no mantissa is no normal number)
    }
    if (!(mant >> 63)) return false;  // subnormal or not a normal encoding
    const int shift = 16383 + 63 - (signExp & 0x7FFF);  // the bits below the point
    if (shift < 1 || shift > 63) return false;          // 2^63 and beyond, or below 1
    if (mant << (64 - shift)) return false;             // a fraction
    const auto magnitude = static_cast<int64_t>(mant >> shift);
    out = signExp & 0x8000 ? -magnitude : magnitude;
    return true;
}

