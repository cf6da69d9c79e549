// The software extended real: every operation works on the exact value as an
// integer times a power of two and rounds it once, to nearest with ties to
// the even neighbour, into the 64-bit mantissa (or a subnormal).
#include "platform/softreal.h"

#include <cfloat>
#include <cstring>
#include <ostream>
#include <utility>

namespace {

using softreal_detail::u128;
using softreal_detail::tRounded;
using softreal_detail::RoundBits;

constexpr uint64_t kTop = 1ull << 63;
// The quiet NaN an invalid operation gives (the x87 "real indefinite").
constexpr uint64_t kIndefiniteMant = 0xC000000000000000ull;

tSoftReal Indefinite() { return tSoftReal::FromBits(kIndefiniteMant, 0xFFFF); }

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

std::ostream& operator<<(std::ostream& out, tSoftReal v) { return out << v.ToHardware(); }
