// The software extended real: every operation works on the exact value as an
// integer times a power of two and rounds it once, to nearest with ties to
// the even neighbour, into the 64-bit mantissa (or a subnormal).
#include "platform/softreal.h"

#include <cfloat>
#include <cstring>
#include <utility>

namespace {

using u128 = unsigned __int128;

constexpr uint64_t kTop = 1ull << 63;
// The value of mantissa bit 0 of a subnormal (biased exponent 0) is
// 2^kMinQuantum, and that of a normal with biased exponent E is
// 2^(E - kBias - 63).
constexpr int kMinQuantum = 1 - tSoftReal::kBias - 63;
// The quiet NaN an invalid operation gives (the x87 "real indefinite").
constexpr uint64_t kIndefiniteMant = 0xC000000000000000ull;

int BitLength(u128 v) {
    uint64_t hi = static_cast<uint64_t>(v >> 64), lo = static_cast<uint64_t>(v);
    if (hi) return 128 - __builtin_clzll(hi);
    return lo ? 64 - __builtin_clzll(lo) : 0;
}

tSoftReal Indefinite() { return tSoftReal::FromBits(kIndefiniteMant, 0xFFFF); }
tSoftReal Infinity(bool sign) { return tSoftReal::FromBits(kTop, static_cast<uint16_t>((sign ? 0x8000 : 0) | 0x7FFF)); }
tSoftReal Zero(bool sign) { return tSoftReal::FromBits(0, sign ? 0x8000 : 0); }

// A NaN operand made quiet; of two, the one with the larger mantissa, and of
// two with the same mantissa the positive one.
tSoftReal PropagateNaN(tSoftReal a, tSoftReal b) {
    tSoftReal qa = tSoftReal::FromBits(a.Mant | (1ull << 62), a.SignExp);
    tSoftReal qb = tSoftReal::FromBits(b.Mant | (1ull << 62), b.SignExp);
    if (!a.IsNaN()) return qb;
    if (!b.IsNaN()) return qa;
    if (qa.Mant != qb.Mant) return qa.Mant > qb.Mant ? qa : qb;
    return qa.Sign() ? qb : qa;
}

// A finite nonzero value as m * 2^e (m below 2^64).
struct tUnpacked {
    bool Sign;
    int Exp;
    uint64_t Mant;
};

tUnpacked Unpack(tSoftReal a) {
    int e = a.Exp();
    return {a.Sign(), (e == 0 ? 1 : e) - tSoftReal::kBias - 63, a.Mant};
}

// The same with the leading bit at 63 (a subnormal shifted up).
tUnpacked UnpackNormalized(tSoftReal a) {
    tUnpacked u = Unpack(a);
    int shift = __builtin_clzll(u.Mant);
    u.Mant <<= shift;
    u.Exp -= shift;
    return u;
}

// sig >> shift rounded to nearest, ties to even; bit 0 of sig may carry the
// "something below" of an inexact input, which never sits on the tie.
u128 ShiftRound(u128 sig, int shift) {
    if (shift <= 0) return sig << -shift;
    if (shift > 128) return 0;
    u128 kept = shift == 128 ? 0 : sig >> shift;
    u128 half = u128(1) << (shift - 1);
    u128 rest = shift == 128 ? sig : sig & ((half << 1) - 1);
    if (rest > half || (rest == half && (kept & 1))) ++kept;
    return kept;
}

// The result sig * 2^e with precision bits of mantissa, the smallest
// quantum 2^minQuantum and the largest leading bit 2^maxTop: the rounded
// mantissa (leading bit precision-1, or below it for a subnormal) and its
// quantum, or overflow.
struct tRounded {
    bool Overflow;
    uint64_t Mant;
    int Quantum;
};

tRounded RoundBits(int e, u128 sig, int precision, int minQuantum, int maxTop) {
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

// Packs sig * 2^e (sig nonzero) into the 80-bit format.
tSoftReal RoundPack(bool sign, int e, u128 sig) {
    tRounded r = RoundBits(e, sig, 64, kMinQuantum, tSoftReal::kBias);
    if (r.Overflow) return Infinity(sign);
    if (r.Mant == 0) return Zero(sign);
    int biased = (r.Mant & kTop) ? r.Quantum + 63 + tSoftReal::kBias : 0;
    return tSoftReal::FromBits(r.Mant, static_cast<uint16_t>((sign ? 0x8000 : 0) | biased));
}

// Integer square root of v, and whether it is exact.
uint64_t ISqrt(u128 v, bool& exact) {
    u128 rem = v, root = 0;
    u128 bit = u128(1) << 126;
    while (bit > v) bit >>= 2;
    while (bit) {
        if (rem >= root + bit) {
            rem -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    exact = rem == 0;
    return static_cast<uint64_t>(root);
}

}  // namespace

tSoftReal::tSoftReal(long long v) {
    if (v == 0) return;
    bool sign = v < 0;
    unsigned long long mag = sign ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    *this = RoundPack(sign, 0, mag);
}

tSoftReal::tSoftReal(unsigned long long v) {
    if (v != 0) *this = RoundPack(false, 0, v);
}

tSoftReal::tSoftReal(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bool sign = bits >> 63;
    int e = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t frac = bits & ((1ull << 52) - 1);
    if (e == 0x7FF) {
        *this = frac ? FromBits(kTop | (1ull << 62) | (frac << 11), static_cast<uint16_t>((sign ? 0x8000 : 0) | kMaxExp))
                     : Infinity(sign);
    } else if (e == 0 && frac == 0) {
        *this = Zero(sign);
    } else {
        uint64_t m = e ? frac | (1ull << 52) : frac;
        *this = RoundPack(sign, (e ? e : 1) - 1023 - 52, m);
    }
}

tSoftReal tSoftReal::FromHardware(long double v) {
#if LDBL_MANT_DIG == 64
    tSoftReal r;
    std::memcpy(&r.Mant, &v, 8);
    std::memcpy(&r.SignExp, reinterpret_cast<const char*>(&v) + 8, 2);
    return r;
#elif LDBL_MANT_DIG == 113
    u128 bits;
    std::memcpy(&bits, &v, sizeof bits);
    bool sign = static_cast<bool>(bits >> 127);
    int e = static_cast<int>((bits >> 112) & 0x7FFF);
    u128 frac = bits & ((u128(1) << 112) - 1);
    if (e == 0x7FFF) {
        if (frac == 0) return Infinity(sign);
        return FromBits(kTop | (1ull << 62) | static_cast<uint64_t>(frac >> 49),
                        static_cast<uint16_t>((sign ? 0x8000 : 0) | kMaxExp));
    }
    if (e == 0 && frac == 0) return Zero(sign);
    u128 m = e ? frac | (u128(1) << 112) : frac;
    return RoundPack(sign, (e ? e : 1) - 16383 - 112, m);
#else
    return tSoftReal(static_cast<double>(v));
#endif
}

long double tSoftReal::ToHardware() const {
#if LDBL_MANT_DIG == 64
    long double v = 0;
    std::memcpy(&v, &Mant, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &SignExp, 2);
    return v;
#elif LDBL_MANT_DIG == 113
    u128 bits = u128(SignExp & 0x8000) << 112;
    if (IsNaN()) {
        bits |= (u128(0x7FFF) << 112) | (u128(Mant & ~kTop) << 49) | (u128(1) << 111);
    } else if (IsInf()) {
        bits |= u128(0x7FFF) << 112;
    } else if (!IsZero()) {
        // Every value of the 80-bit format is a normal or a subnormal quad
        // with the same exponent range.
        tUnpacked u = UnpackNormalized(*this);
        int biased = u.Exp + 63 + 16383;
        u128 m = u128(u.Mant) << 49;  // leading bit at 112
        if (biased >= 1) {
            bits |= (u128(biased) << 112) | (m & ((u128(1) << 112) - 1));
        } else {
            bits |= m >> (1 - biased);
        }
    }
    long double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
#else
    return ToDouble();
#endif
}

double tSoftReal::ToDouble() const {
    uint64_t bits = static_cast<uint64_t>(Sign()) << 63;
    if (IsNaN()) {
        bits |= (0x7FFull << 52) | (1ull << 51) | ((Mant & ~kTop) >> 11);
    } else if (IsInf()) {
        bits |= 0x7FFull << 52;
    } else if (!IsZero()) {
        tUnpacked u = Unpack(*this);
        tRounded r = RoundBits(u.Exp, u.Mant, 53, -1074, 1023);
        if (r.Overflow) {
            bits |= 0x7FFull << 52;
        } else if (r.Mant >> 52) {
            bits |= (static_cast<uint64_t>(r.Quantum + 52 + 1023) << 52) | (r.Mant & ((1ull << 52) - 1));
        } else {
            bits |= r.Mant;
        }
    }
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

long long tSoftReal::ToInt64() const {
    constexpr long long kIndefinite = static_cast<long long>(kTop);
    if (!IsFinite()) return kIndefinite;
    if (IsZero()) return 0;
    tUnpacked u = Unpack(*this);
    if (u.Exp >= 0) {
        if (u.Exp > 0 || u.Mant > (Sign() ? kTop : kTop - 1)) return kIndefinite;
        return Sign() ? static_cast<long long>(0ull - u.Mant) : static_cast<long long>(u.Mant);
    }
    uint64_t mag = u.Exp <= -64 ? 0 : u.Mant >> -u.Exp;
    return Sign() ? static_cast<long long>(0ull - mag) : static_cast<long long>(mag);
}

unsigned long long tSoftReal::ToUInt64() const {
    if (!IsFinite() || IsZero()) return 0;
    if (Sign()) return static_cast<unsigned long long>(ToInt64());
    tUnpacked u = Unpack(*this);
    if (u.Exp > 0) return 0;
    return u.Exp <= -64 ? 0 : u.Mant >> -u.Exp;
}

tSoftReal tSoftReal::Add(tSoftReal a, tSoftReal b) {
    if (!a.IsFinite() || !b.IsFinite()) {
        if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
        if (a.IsInf() && b.IsInf()) return a.Sign() == b.Sign() ? a : Indefinite();
        return a.IsInf() ? a : b;
    }
    if (a.IsZero()) return b.IsZero() ? Zero(a.Sign() && b.Sign()) : b;
    if (b.IsZero()) return a;
    tUnpacked x = Unpack(a), y = Unpack(b);
    if (x.Exp < y.Exp) std::swap(x, y);
    // x has the larger exponent: it moves up 62 bits, y is aligned to it
    // and what falls off y's end is kept as bit 0.
    u128 mx = u128(x.Mant) << 62, my = u128(y.Mant) << 62;
    int d = x.Exp - y.Exp;
    if (d >= 128) {
        my = 1;
    } else if (d > 0) {
        bool lost = (my & ((u128(1) << d) - 1)) != 0;
        my = (my >> d) | (lost ? 1 : 0);
    }
    int e = x.Exp - 62;
    if (x.Sign == y.Sign) return RoundPack(x.Sign, e, mx + my);
    if (mx == my) return Zero(false);
    return mx > my ? RoundPack(x.Sign, e, mx - my) : RoundPack(y.Sign, e, my - mx);
}

// a + (-b), except that a NaN keeps its own sign.
tSoftReal tSoftReal::Sub(tSoftReal a, tSoftReal b) { return b.IsNaN() ? PropagateNaN(a, b) : Add(a, -b); }

tSoftReal tSoftReal::Mul(tSoftReal a, tSoftReal b) {
    bool sign = a.Sign() != b.Sign();
    if (!a.IsFinite() || !b.IsFinite()) {
        if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
        if (a.IsZero() || b.IsZero()) return Indefinite();
        return Infinity(sign);
    }
    if (a.IsZero() || b.IsZero()) return Zero(sign);
    tUnpacked x = Unpack(a), y = Unpack(b);
    return RoundPack(sign, x.Exp + y.Exp, u128(x.Mant) * y.Mant);
}

tSoftReal tSoftReal::Div(tSoftReal a, tSoftReal b) {
    bool sign = a.Sign() != b.Sign();
    if (!a.IsFinite() || !b.IsFinite()) {
        if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
        if (a.IsInf() && b.IsInf()) return Indefinite();
        return a.IsInf() ? Infinity(sign) : Zero(sign);
    }
    if (b.IsZero()) return a.IsZero() ? Indefinite() : Infinity(sign);
    if (a.IsZero()) return Zero(sign);
    tUnpacked x = UnpackNormalized(a), y = UnpackNormalized(b);
    // Two steps of long division give the quotient to 126 bits or more;
    // a nonzero remainder goes into bit 0.
    u128 n = u128(x.Mant) << 64;
    u128 q1 = n / y.Mant, r1 = n % y.Mant;
    u128 n2 = r1 << 64;
    u128 q2 = n2 / y.Mant, r2 = n2 % y.Mant;
    u128 sig = (q1 << 62) | (q2 >> 2) | (((q2 & 3) != 0 || r2 != 0) ? 1 : 0);
    return RoundPack(sign, x.Exp - y.Exp - 64 - 62, sig);
}

tSoftReal tSoftReal::Sqrt(tSoftReal a) {
    if (a.IsNaN()) return PropagateNaN(a, a);
    if (a.IsZero()) return a;
    if (a.Sign()) return Indefinite();
    if (a.IsInf()) return a;
    tUnpacked x = UnpackNormalized(a);
    // An even exponent and the mantissa moved to the top of 128 bits (or
    // one bit short of it), so the root has 64 bits.
    int e = x.Exp - 64;
    u128 v = u128(x.Mant) << 64;
    if (e & 1) {
        v >>= 1;
        ++e;
    }
    bool exact;
    uint64_t root = ISqrt(v, exact);
    // Two more bits: the half (v >= (root + 1/2)^2, which is never an
    // integer) and whether anything is left below it.
    bool half = v > u128(root) * root + root;
    u128 sig = (u128(root) << 2) | (half ? 2 : 0) | ((half || !exact) ? 1 : 0);
    return RoundPack(false, e / 2 - 2, sig);
}

int tSoftReal::Compare(tSoftReal a, tSoftReal b) {
    if (a.IsNaN() || b.IsNaN()) return 2;
    if (a.IsZero() && b.IsZero()) return 0;
    auto key = [](tSoftReal v) { return (u128(v.SignExp & 0x7FFF) << 64) | v.Mant; };
    if (a.Sign() != b.Sign()) return a.Sign() ? -1 : 1;
    u128 ka = key(a), kb = key(b);
    int c = ka < kb ? -1 : (ka > kb ? 1 : 0);
    return a.Sign() ? -c : c;
}

tSoftReal tSoftReal::RoundIntegral(tSoftReal a, tRound mode) {
    if (!a.IsFinite() || a.IsZero()) return a.IsNaN() ? PropagateNaN(a, a) : a;
    tUnpacked u = Unpack(a);
    if (u.Exp >= 0) return a;
    int shift = -u.Exp;
    uint64_t whole = shift >= 64 ? 0 : u.Mant >> shift;
    // The fraction against one half: -1 below, 0 on it, 1 above; 2 for none.
    int frac;
    if (shift > 64) {
        frac = -1;
    } else {
        u128 rest = u128(u.Mant) & ((u128(1) << shift) - 1);
        u128 half = u128(1) << (shift - 1);
        frac = rest == 0 ? 2 : (rest < half ? -1 : (rest == half ? 0 : 1));
    }
    bool up = false;
    if (frac != 2) switch (mode) {
        case tRound::NearestEven: up = frac > 0 || (frac == 0 && (whole & 1)); break;
        case tRound::NearestAway: up = frac >= 0; break;
        case tRound::Zero: break;
        case tRound::Down: up = u.Sign; break;
        case tRound::Up: up = !u.Sign; break;
    }
    unsigned long long mag = whole + (up ? 1 : 0);
    if (mag == 0) return Zero(u.Sign);
    return RoundPack(u.Sign, 0, mag);
}

tSoftReal tSoftReal::Scale(tSoftReal a, int n) {
    if (!a.IsFinite() || a.IsZero()) return a.IsNaN() ? PropagateNaN(a, a) : a;
    if (n > 40000) n = 40000;
    if (n < -40000) n = -40000;
    tUnpacked u = Unpack(a);
    return RoundPack(u.Sign, u.Exp + n, u.Mant);
}

tSoftReal frexp(tSoftReal a, int* e) {
    if (!a.IsFinite() || a.IsZero()) {
        *e = 0;
        return a;
    }
    tUnpacked u = UnpackNormalized(a);
    *e = u.Exp + 64;
    return tSoftReal::FromBits(u.Mant, static_cast<uint16_t>((u.Sign ? 0x8000 : 0) | (tSoftReal::kBias - 1)));
}
