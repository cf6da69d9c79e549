// The math functions of the extended real (64-bit mantissa, 15-bit exponent),
// correctly rounded to nearest with ties to even: the same bits on every
// machine, computed in integer arithmetic of our own, not by the C library.
#pragma once

#include <cstdint>
#include <cstring>

// The two fields of an extended real as they lie in memory.
struct tRealBits {
    uint64_t Mant = 0;
    uint16_t SignExp = 0;
};

namespace realmath {

tRealBits Sin(tRealBits x);
tRealBits Cos(tRealBits x);
tRealBits Tan(tRealBits x);
tRealBits Asin(tRealBits x);
tRealBits Acos(tRealBits x);
tRealBits Atan(tRealBits x);
tRealBits Sinh(tRealBits x);
tRealBits Cosh(tRealBits x);
tRealBits Tanh(tRealBits x);
tRealBits Asinh(tRealBits x);
tRealBits Acosh(tRealBits x);
tRealBits Atanh(tRealBits x);
tRealBits Exp(tRealBits x);
tRealBits Ln(tRealBits x);
tRealBits Log10(tRealBits x);
// Both of one argument from one reduction.
void SinCos(tRealBits x, tRealBits& sin, tRealBits& cos);

// A value of either kind of extended real (hardware or software), whose
// first ten bytes are the mantissa and then the sign with the exponent.
template <typename R>
inline tRealBits BitsOf(R v) {
    tRealBits b;
    std::memcpy(&b.Mant, reinterpret_cast<const char*>(&v), 8);
    std::memcpy(&b.SignExp, reinterpret_cast<const char*>(&v) + 8, 2);
    return b;
}
template <typename R>
inline R FromBits(tRealBits b) {
    R v{};
    std::memcpy(reinterpret_cast<char*>(&v), &b.Mant, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &b.SignExp, 2);
    return v;
}
template <typename R>
inline R Apply(tRealBits (*f)(tRealBits), R x) {
    return FromBits<R>(f(BitsOf(x)));
}

}  // namespace realmath
