// An extended real computed in software: the 80-bit format (64-bit mantissa
// with its leading bit, 15-bit exponent) with round-to-nearest-even, giving
// the same bits as the x87 unit. tReal is this type where long double is not
// that format; it is built everywhere so that it can be tested against the
// hardware.
#pragma once

#include <cstdint>
#include <bit>
#include <cfloat>
#include <cmath>
#include <iosfwd>
#include <type_traits>

// Some C++ libraries (the WebAssembly toolchain's among them) lack
// std::bit_cast; the compiler's builtin does the same.
#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

#include "platform/realmath.h"

namespace softreal_detail {

using u128 = unsigned __int128;

constexpr int BitLength(u128 v) {
    uint64_t hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
    if (hi) return 128 - __builtin_clzll(hi);
    return lo ? 64 - __builtin_clzll(lo) : 0;
}

// sig >> shift rounded to nearest, ties to even; bit 0 of sig may carry the
// "something below" of an inexact input, which never sits on the tie.
constexpr u128 ShiftRound(u128 sig, int shift) {
    if (shift <= 0) return sig << -shift;
    if (shift > 128) return 0;
    u128 kept = shift == 128 ? 0 : sig >> shift;
    u128 half = u128(1) << (shift - 1);
    u128 rest = shift == 128 ? sig : sig & ((half << 1) - 1);
    if (rest > half || (rest == half && (kept & 1))) ++kept;
    return kept;
}

// The result sig * 2^e (sig nonzero) with `precision` bits of mantissa, the
// smallest quantum 2^minQuantum and the largest leading bit 2^maxTop: the
// rounded mantissa (leading bit precision-1, or below it for a subnormal)
// and its quantum, or overflow.
struct tRounded {
    bool Overflow;
    uint64_t Mant;
    int Quantum;
};

constexpr tRounded RoundBits(int e, u128 sig, int precision, int minQuantum, int maxTop) {
    int top = e + BitLength(sig) - 1;
    int quantum = top - (precision - 1);
    if (quantum < minQuantum) quantum = minQuantum;
    u128 m = ShiftRound(sig, quantum - e);
    if (m >> precision) {
        m >>= 1;
        ++quantum;
    }
    bool overflow = quantum + precision - 1 > maxTop;
    return {overflow, static_cast<uint64_t>(m), quantum};
}

}  // namespace softreal_detail

class tSoftReal {
public:
    // The bit fields, laid out as in memory: mantissa then sign and exponent.
    uint64_t Mant = 0;      // with the explicit leading bit (clear in subnormals)
    uint16_t SignExp = 0;   // sign in bit 15, biased exponent in bits 0..14

    static constexpr int kBias = 16383;
    static constexpr uint16_t kMaxExp = 0x7FFF;

    constexpr tSoftReal() = default;
    constexpr tSoftReal(int v) : tSoftReal(static_cast<long long>(v)) {}
    constexpr tSoftReal(long v) : tSoftReal(static_cast<long long>(v)) {}
    constexpr tSoftReal(long long v) {
        if (v != 0)
            *this = RoundPack(v < 0, 0, v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
    }
    constexpr tSoftReal(unsigned v) : tSoftReal(static_cast<unsigned long long>(v)) {}
    constexpr tSoftReal(unsigned long v) : tSoftReal(static_cast<unsigned long long>(v)) {}
    constexpr tSoftReal(unsigned long long v) {
        if (v != 0) *this = RoundPack(false, 0, v);
    }
    constexpr tSoftReal(double v);
    constexpr tSoftReal(float v) : tSoftReal(static_cast<double>(v)) {}
    // Exact from the x87 format, rounded once from the 128-bit quad.
    constexpr tSoftReal(long double v) : tSoftReal(FromHardware(v)) {}

    static constexpr tSoftReal FromBits(uint64_t mant, uint16_t signExp) {
        tSoftReal r;
        r.Mant = mant;
        r.SignExp = signExp;
        return r;
    }
    static constexpr tSoftReal FromHardware(long double v);
    // sig * 2^e rounded into this format (sig nonzero).
    static constexpr tSoftReal RoundPack(bool sign, int e, unsigned __int128 sig);
    static constexpr tSoftReal Infinity(bool sign) {
        return FromBits(1ull << 63, static_cast<uint16_t>((sign ? 0x8000 : 0) | kMaxExp));
    }
    static constexpr tSoftReal Zero(bool sign) { return FromBits(0, sign ? 0x8000 : 0); }
    // The same value as a hardware long double: exact in the x87 and the
    // quad formats, which hold every value of this one.
    long double ToHardware() const;
    double ToDouble() const;
    // Towards zero, as a cast does; out of range gives the integer indefinite.
    long long ToInt64() const;

    template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
    explicit operator T() const {
        if constexpr (std::is_same_v<T, bool>) return !IsZero();
        else if constexpr (std::is_same_v<T, long double>) return ToHardware();
        else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(ToDouble());
        else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) return static_cast<T>(ToUInt64());
        else return static_cast<T>(ToInt64());
    }

    constexpr bool Sign() const { return SignExp >> 15; }
    constexpr int Exp() const { return SignExp & kMaxExp; }
    constexpr bool IsNaN() const { return Exp() == kMaxExp && (Mant << 1) != 0; }
    constexpr bool IsInf() const { return Exp() == kMaxExp && (Mant << 1) == 0; }
    constexpr bool IsFinite() const { return Exp() != kMaxExp; }
    constexpr bool IsZero() const { return Exp() == 0 && Mant == 0; }

    constexpr tSoftReal operator-() const { return FromBits(Mant, static_cast<uint16_t>(SignExp ^ 0x8000)); }
    tSoftReal operator+() const { return *this; }
    tSoftReal& operator+=(tSoftReal b) { return *this = Add(*this, b); }
    tSoftReal& operator-=(tSoftReal b) { return *this = Sub(*this, b); }
    tSoftReal& operator*=(tSoftReal b) { return *this = Mul(*this, b); }
    tSoftReal& operator/=(tSoftReal b) { return *this = Div(*this, b); }

    friend tSoftReal operator+(tSoftReal a, tSoftReal b) { return Add(a, b); }
    friend tSoftReal operator-(tSoftReal a, tSoftReal b) { return Sub(a, b); }
    friend tSoftReal operator*(tSoftReal a, tSoftReal b) { return Mul(a, b); }
    friend tSoftReal operator/(tSoftReal a, tSoftReal b) { return Div(a, b); }
    friend bool operator==(tSoftReal a, tSoftReal b) { return Compare(a, b) == 0; }
    friend bool operator!=(tSoftReal a, tSoftReal b) { return Compare(a, b) != 0; }
    friend bool operator<(tSoftReal a, tSoftReal b) { return Compare(a, b) == -1; }
    friend bool operator>(tSoftReal a, tSoftReal b) { return Compare(a, b) == 1; }
    friend bool operator<=(tSoftReal a, tSoftReal b) {
        int c = Compare(a, b);
        return c == -1 || c == 0;
    }
    friend bool operator>=(tSoftReal a, tSoftReal b) {
        int c = Compare(a, b);
        return c == 1 || c == 0;
    }

    static tSoftReal Add(tSoftReal a, tSoftReal b);
    static tSoftReal Sub(tSoftReal a, tSoftReal b);
    static tSoftReal Mul(tSoftReal a, tSoftReal b);
    static tSoftReal Div(tSoftReal a, tSoftReal b);
    static tSoftReal Sqrt(tSoftReal a);
    // -1, 0, 1, or 2 when either is not a number.
    static int Compare(tSoftReal a, tSoftReal b);

    // The neighbour one unit further from zero (the largest value's is the
    // infinity) and one unit nearer to zero (of a nonzero finite value).
    static constexpr tSoftReal NextAway(tSoftReal r) {
        bool carry = r.Mant == ~0ull || (r.Exp() == 0 && r.Mant == (1ull << 63) - 1);
        return carry ? FromBits(1ull << 63, static_cast<uint16_t>(r.SignExp + 1)) : FromBits(r.Mant + 1, r.SignExp);
    }
    static constexpr tSoftReal NextTowardZero(tSoftReal r) {
        if (r.Mant != (1ull << 63) || r.Exp() == 0) return FromBits(r.Mant - 1, r.SignExp);
        return r.Exp() == 1 ? FromBits((1ull << 63) - 1, static_cast<uint16_t>(r.SignExp & 0x8000))
                            : FromBits(~0ull, static_cast<uint16_t>(r.SignExp - 1));
    }

    enum class tRound : uint8_t { NearestEven, Zero, Down, Up, NearestAway };
    // The whole number the mode gives (the sign of a zero result is kept).
    static tSoftReal RoundIntegral(tSoftReal a, tRound mode);
    // The value times 2^n, rounded as an operation result.
    static tSoftReal Scale(tSoftReal a, int n);

private:
    unsigned long long ToUInt64() const;
};

constexpr tSoftReal tSoftReal::RoundPack(bool sign, int e, unsigned __int128 sig) {
    // The quantum of a subnormal (biased exponent 0) is 2^(1 - kBias - 63).
    softreal_detail::tRounded r = softreal_detail::RoundBits(e, sig, 64, 1 - kBias - 63, kBias);
    if (r.Overflow) return Infinity(sign);
    if (r.Mant == 0) return Zero(sign);
    int biased = (r.Mant >> 63) ? r.Quantum + 63 + kBias : 0;
    return FromBits(r.Mant, static_cast<uint16_t>((sign ? 0x8000 : 0) | biased));
}

constexpr tSoftReal::tSoftReal(double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    bool sign = bits >> 63;
    int e = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t frac = bits & ((1ull << 52) - 1);
    if (e == 0x7FF) {
        *this = frac ? FromBits((3ull << 62) | (frac << 11), static_cast<uint16_t>((sign ? 0x8000 : 0) | kMaxExp))
                     : Infinity(sign);
    } else if (e == 0 && frac == 0) {
        *this = Zero(sign);
    } else {
        uint64_t m = e ? frac | (1ull << 52) : frac;
        *this = RoundPack(sign, (e ? e : 1) - 1023 - 52, m);
    }
}

constexpr tSoftReal tSoftReal::FromHardware(long double v) {
    using softreal_detail::u128;
#if LDBL_MANT_DIG == 64
    struct tBytes {
        uint64_t Mant;
        uint16_t SignExp;
        uint16_t Pad[3];
    };
    tBytes b = std::bit_cast<tBytes>(v);
    return FromBits(b.Mant, b.SignExp);
#elif LDBL_MANT_DIG == 113
    u128 bits = std::bit_cast<u128>(v);
    bool sign = static_cast<bool>(bits >> 127);
    int e = static_cast<int>((bits >> 112) & 0x7FFF);
    u128 frac = bits & ((u128(1) << 112) - 1);
    if (e == 0x7FFF) {
        if (frac == 0) return Infinity(sign);
        return FromBits((3ull << 62) | static_cast<uint64_t>(frac >> 49),
                        static_cast<uint16_t>((sign ? 0x8000 : 0) | kMaxExp));
    }
    if (e == 0 && frac == 0) return Zero(sign);
    u128 m = e ? frac | (u128(1) << 112) : frac;
    return RoundPack(sign, (e ? e : 1) - 16383 - 112, m);
#else
    return tSoftReal(static_cast<double>(v));
#endif
}

// Written as the hardware long double writes it.
std::ostream& operator<<(std::ostream& out, tSoftReal v);

// The C library's names for the operations the interpreter uses, so that
// code written for long double reads the same with this type.
inline tSoftReal fabs(tSoftReal a) { return tSoftReal::FromBits(a.Mant, static_cast<uint16_t>(a.SignExp & 0x7FFF)); }
inline tSoftReal trunc(tSoftReal a) { return tSoftReal::RoundIntegral(a, tSoftReal::tRound::Zero); }
inline tSoftReal floor(tSoftReal a) { return tSoftReal::RoundIntegral(a, tSoftReal::tRound::Down); }
inline tSoftReal ceil(tSoftReal a) { return tSoftReal::RoundIntegral(a, tSoftReal::tRound::Up); }
inline tSoftReal round(tSoftReal a) { return tSoftReal::RoundIntegral(a, tSoftReal::tRound::NearestAway); }
inline tSoftReal rint(tSoftReal a) { return tSoftReal::RoundIntegral(a, tSoftReal::tRound::NearestEven); }
inline tSoftReal nearbyint(tSoftReal a) { return rint(a); }
inline tSoftReal sqrt(tSoftReal a) { return tSoftReal::Sqrt(a); }
inline tSoftReal ldexp(tSoftReal a, int n) { return tSoftReal::Scale(a, n); }
tSoftReal frexp(tSoftReal a, int* e);
inline tSoftReal nextafter(tSoftReal a, tSoftReal b) {
    if (a.IsNaN() || b.IsNaN()) return a + b;
    if (a == b) return b;
    if (a.IsZero()) return tSoftReal::FromBits(1, b.Sign() ? 0x8000 : 0);
    return (a < b) != a.Sign() ? tSoftReal::NextAway(a) : tSoftReal::NextTowardZero(a);
}
inline tSoftReal fmod(tSoftReal a, tSoftReal b) { return tSoftReal(fmodl(a.ToHardware(), b.ToHardware())); }
inline bool signbit(tSoftReal a) { return a.Sign(); }
inline bool isnan(tSoftReal a) { return a.IsNaN(); }
inline bool isinf(tSoftReal a) { return a.IsInf(); }
inline bool isfinite(tSoftReal a) { return a.IsFinite(); }

// The transcendental functions: correctly rounded, from realmath.
#define PELKO_SOFTREAL_FUNCTION(name, fn)                                                 \
    inline tSoftReal name(tSoftReal a) { return realmath::Apply(realmath::fn, a); }
PELKO_SOFTREAL_FUNCTION(sin, Sin)
PELKO_SOFTREAL_FUNCTION(cos, Cos)
PELKO_SOFTREAL_FUNCTION(tan, Tan)
PELKO_SOFTREAL_FUNCTION(asin, Asin)
PELKO_SOFTREAL_FUNCTION(acos, Acos)
PELKO_SOFTREAL_FUNCTION(atan, Atan)
PELKO_SOFTREAL_FUNCTION(sinh, Sinh)
PELKO_SOFTREAL_FUNCTION(cosh, Cosh)
PELKO_SOFTREAL_FUNCTION(tanh, Tanh)
PELKO_SOFTREAL_FUNCTION(asinh, Asinh)
PELKO_SOFTREAL_FUNCTION(acosh, Acosh)
PELKO_SOFTREAL_FUNCTION(atanh, Atanh)
PELKO_SOFTREAL_FUNCTION(exp, Exp)
PELKO_SOFTREAL_FUNCTION(log, Ln)
PELKO_SOFTREAL_FUNCTION(log10, Log10)
#undef PELKO_SOFTREAL_FUNCTION
inline tSoftReal pow(tSoftReal a, tSoftReal b) { return tSoftReal(powl(a.ToHardware(), b.ToHardware())); }
inline tSoftReal truncl(tSoftReal a) { return trunc(a); }
