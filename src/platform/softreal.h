// An extended real computed in software: the 80-bit format (64-bit mantissa
// with its leading bit, 15-bit exponent) with round-to-nearest-even, giving
// the same bits as the x87 unit. tReal is this type where long double is not
// that format; it is built everywhere so that it can be tested against the
// hardware.
#pragma once

#include <cstdint>
#include <type_traits>

class tSoftReal {
public:
    // The bit fields, laid out as in memory: mantissa then sign and exponent.
    uint64_t Mant = 0;      // with the explicit leading bit (clear in subnormals)
    uint16_t SignExp = 0;   // sign in bit 15, biased exponent in bits 0..14

    static constexpr int kBias = 16383;
    static constexpr uint16_t kMaxExp = 0x7FFF;

    constexpr tSoftReal() = default;
    tSoftReal(int v) : tSoftReal(static_cast<long long>(v)) {}
    tSoftReal(long v) : tSoftReal(static_cast<long long>(v)) {}
    tSoftReal(long long v);
    tSoftReal(unsigned v) : tSoftReal(static_cast<unsigned long long>(v)) {}
    tSoftReal(unsigned long v) : tSoftReal(static_cast<unsigned long long>(v)) {}
    tSoftReal(unsigned long long v);
    tSoftReal(double v);
    tSoftReal(float v) : tSoftReal(static_cast<double>(v)) {}
    // Exact for the x87 format and the 128-bit quad (rounded from the quad).
    tSoftReal(long double v) : tSoftReal(FromHardware(v)) {}

    static tSoftReal FromBits(uint64_t mant, uint16_t signExp) {
        tSoftReal r;
        r.Mant = mant;
        r.SignExp = signExp;
        return r;
    }
    static tSoftReal FromHardware(long double v);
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

    bool Sign() const { return SignExp >> 15; }
    int Exp() const { return SignExp & kMaxExp; }
    bool IsNaN() const { return Exp() == kMaxExp && (Mant << 1) != 0; }
    bool IsInf() const { return Exp() == kMaxExp && (Mant << 1) == 0; }
    bool IsFinite() const { return Exp() != kMaxExp; }
    bool IsZero() const { return Exp() == 0 && Mant == 0; }

    tSoftReal operator-() const { return FromBits(Mant, static_cast<uint16_t>(SignExp ^ 0x8000)); }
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

    enum class tRound : uint8_t { NearestEven, Zero, Down, Up, NearestAway };
    // The whole number the mode gives (the sign of a zero result is kept).
    static tSoftReal RoundIntegral(tSoftReal a, tRound mode);
    // The value times 2^n, rounded as an operation result.
    static tSoftReal Scale(tSoftReal a, int n);

private:
    unsigned long long ToUInt64() const;
};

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
inline bool signbit(tSoftReal a) { return a.Sign(); }
inline bool isnan(tSoftReal a) { return a.IsNaN(); }
inline bool isinf(tSoftReal a) { return a.IsInf(); }
inline bool isfinite(tSoftReal a) { return a.IsFinite(); }
