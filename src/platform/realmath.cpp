// Correctly rounded math functions of the extended real. Each function is
// computed in a binary floating format of our own with N 64-bit limbs of
// mantissa (integer arithmetic only, the same on every machine) together
// with a bound on its relative error; the result is rounded to 64 bits when
// the bound shows on which side of a rounding midpoint the exact value lies,
// and otherwise computed again with more limbs (2, then 4, then 8). Quick
// paths come first: table lookups and short polynomials in 128-bit fixed
// point for sin, cos, exp, ln and atan (the others build on these), which
// decide nearly every rounding at two limbs.
#include "platform/realmath.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace realmath {
namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;

// The bits of a double and back (memcpy: not every C++ library of the
// targets has std::bit_cast).
inline u64 DoubleBits(double d) {
    u64 b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}
inline double DoubleOf(u64 b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// An array bound from a limb count.
constexpr std::size_t Sz(int n) { return static_cast<std::size_t>(n); }

struct tConstant {
    u64 W[9];  // most significant first
    int E;     // the value is W * 2^E, truncated
};
#include "platform/realmath_tables.inc"

// Relative error bound of every kernel at N limbs: 2^-(64 N - kGuardBits).
// The kernels add up a few hundred rounding errors of one unit in the last
// limb at most (series of up to about a hundred terms, Newton steps that
// stop a few bits short of the full width); 32 bits leave a wide margin.
constexpr int kGuardBits = 32;

// value = (-1)^Neg * 0.M * 2^Exp, M = sum M[i] 2^(64 i) with the top bit of
// M[N-1] set; Zero marks zero.
template <int N>
struct tBig {
    u64 M[Sz(N)];
    int Exp;
    bool Neg;
    bool Zero;
};

template <int N>
constexpr tBig<N> Zero() {
    tBig<N> r{};
    r.Zero = true;
    return r;
}

// v * 2^e2 (v may be 0).
template <int N>
tBig<N> FromU64(u64 v, int e2, bool neg = false) {
    if (v == 0) return Zero<N>();
    tBig<N> r{};
    int lz = std::countl_zero(v);
    r.M[N - 1] = v << lz;
    r.Exp = e2 + 64 - lz;
    r.Neg = neg;
    return r;
}

template <int N>
tBig<N> FromU128(u128 v, int e2) {
    u64 hi = static_cast<u64>(v >> 64);
    if (hi == 0) return FromU64<N>(static_cast<u64>(v), e2);
    tBig<N> r{};
    int lz = std::countl_zero(hi);
    u128 s = v << lz;
    r.M[N - 1] = static_cast<u64>(s >> 64);
    if constexpr (N > 1) r.M[N - 2] = static_cast<u64>(s);
    r.Exp = e2 + 128 - lz;
    return r;
}

template <int N>
tBig<N> One() {
    return FromU64<N>(1, 0);
}

template <int N>
tBig<N> FromConstant(const tConstant& c) {
    tBig<N> r{};
    for (int i = 0; i < N; ++i) r.M[N - 1 - i] = c.W[i];
    r.Exp = c.E + 64 * 9;
    return r;
}

// A finite extended real.
template <int N>
tBig<N> FromReal(tRealBits x) {
    int eb = x.SignExp & 0x7FFF;
    bool neg = x.SignExp >> 15;
    return FromU64<N>(x.Mant, (eb == 0 ? 1 : eb) - 16383 - 63, neg);
}

// A positive double (normal).
template <int N>
tBig<N> FromDouble(double d) {
    u64 bits = DoubleBits(d);
    int e = static_cast<int>(bits >> 52) & 0x7FF;
    u64 frac = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    return FromU64<N>(frac, e - 1023 - 52);
}

// 2^e as a double, for estimates (e within the double's normal range).
double Pow2(int e) {
    if (e < -1000) return 0;
    if (e > 1000) e = 1000;
    return DoubleOf(static_cast<u64>(e + 1023) << 52);
}

// An estimate of |a| as a double.
template <int N>
double ToDouble(const tBig<N>& a) {
    if (a.Zero) return 0;
    return static_cast<double>(a.M[N - 1] >> 11) * Pow2(a.Exp - 53);
}

template <int N>
tBig<N> Neg(tBig<N> a) {
    a.Neg = !a.Neg;
    return a;
}
template <int N>
tBig<N> Abs(tBig<N> a) {
    a.Neg = false;
    return a;
}
template <int N>
tBig<N> Scale(tBig<N> a, int n) {
    if (!a.Zero) a.Exp += n;
    return a;
}

template <int N>
tBig<N> Mul(const tBig<N>& a, const tBig<N>& b) {
    if (a.Zero || b.Zero) return Zero<N>();
    u64 p[Sz(2 * N)] = {};
    for (int i = 0; i < N; ++i) {
        u64 carry = 0;
        for (int j = 0; j < N; ++j) {
            u128 t = static_cast<u128>(a.M[i]) * b.M[j] + p[i + j] + carry;
            p[i + j] = static_cast<u64>(t);
            carry = static_cast<u64>(t >> 64);
        }
        p[i + N] = carry;
    }
    tBig<N> r;
    r.Exp = a.Exp + b.Exp;
    r.Neg = a.Neg != b.Neg;
    r.Zero = false;
    if (!(p[2 * N - 1] >> 63)) {
        for (int i = 2 * N - 1; i > 0; --i) p[i] = (p[i] << 1) | (p[i - 1] >> 63);
        p[0] <<= 1;
        --r.Exp;
    }
    for (int i = 0; i < N; ++i) r.M[i] = p[N + i];
    return r;
}

template <>
tBig<2> Mul(const tBig<2>& a, const tBig<2>& b) {
    if (a.Zero || b.Zero) return Zero<2>();
    const u128 p00 = static_cast<u128>(a.M[0]) * b.M[0], p01 = static_cast<u128>(a.M[0]) * b.M[1];
    const u128 p10 = static_cast<u128>(a.M[1]) * b.M[0], p11 = static_cast<u128>(a.M[1]) * b.M[1];
    const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
    u128 hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    tBig<2> r;
    r.Exp = a.Exp + b.Exp;
    r.Neg = a.Neg != b.Neg;
    r.Zero = false;
    if (!(hi >> 127)) {
        hi = (hi << 1) | (static_cast<u64>(mid) >> 63);
        --r.Exp;
    }
    r.M[0] = static_cast<u64>(hi);
    r.M[1] = static_cast<u64>(hi >> 64);
    return r;
}

template <int N>
tBig<N> Square(const tBig<N>& a) {
    return Mul(a, a);
}

// The shift of a K-limb number right by s bits (truncating).
template <std::size_t Z>
void ShiftRight(u64 (&v)[Z], int s) {
    constexpr int K = static_cast<int>(Z);
    if (s <= 0) return;
    if (s >= 64 * K) {
        for (auto& w : v) w = 0;
        return;
    }
    int limbs = s / 64, bits = s % 64;
    for (int i = 0; i < K; ++i) {
        int src = i + limbs;
        u64 lo = src < K ? v[src] : 0;
        u64 hi = src + 1 < K ? v[src + 1] : 0;
        v[i] = bits ? (lo >> bits) | (hi << (64 - bits)) : lo;
    }
}

template <std::size_t Z>
void ShiftLeft(u64 (&v)[Z], int s) {
    constexpr int K = static_cast<int>(Z);
    if (s <= 0) return;
    int limbs = s / 64, bits = s % 64;
    for (int i = K - 1; i >= 0; --i) {
        int src = i - limbs;
        u64 hi = src >= 0 ? v[src] : 0;
        u64 lo = src - 1 >= 0 ? v[src - 1] : 0;
        v[i] = bits ? (hi << bits) | (lo >> (64 - bits)) : hi;
    }
}

template <std::size_t Z>
int LeadingZeros(const u64 (&v)[Z]) {
    constexpr int K = static_cast<int>(Z);
    for (int i = K - 1; i >= 0; --i)
        if (v[i]) return (K - 1 - i) * 64 + std::countl_zero(v[i]);
    return 64 * K;
}

// v mod 2^bits.
template <std::size_t Z>
void KeepLow(u64 (&v)[Z], int bits) {
    constexpr int K = static_cast<int>(Z);
    const int limbs = bits / 64, rest = bits % 64;
    for (int i = 0; i < K; ++i) {
        if (i > limbs || (i == limbs && rest == 0)) v[i] = 0;
        else if (i == limbs) v[i] &= (1ull << rest) - 1;
    }
}

// a + b, with one extra limb below the mantissa while aligning, so that a
// difference of close values keeps its low bits.
template <int N>
tBig<N> Add(const tBig<N>& a, const tBig<N>& b) {
    if (a.Zero) return b;
    if (b.Zero) return a;
    const tBig<N>* x = &a;
    const tBig<N>* y = &b;
    if (y->Exp > x->Exp) std::swap(x, y);
    int d = x->Exp - y->Exp;
    u64 X[Sz(N + 1)], Y[Sz(N + 1)];
    X[0] = 0;
    Y[0] = 0;
    for (int i = 0; i < N; ++i) {
        X[i + 1] = x->M[i];
        Y[i + 1] = y->M[i];
    }
    ShiftRight(Y, d);
    tBig<N> r;
    r.Zero = false;
    int e = x->Exp;
    if (x->Neg == y->Neg) {
        r.Neg = x->Neg;
        u64 carry = 0;
        for (int i = 0; i <= N; ++i) {
            u128 t = static_cast<u128>(X[i]) + Y[i] + carry;
            X[i] = static_cast<u64>(t);
            carry = static_cast<u64>(t >> 64);
        }
        if (carry) {
            ShiftRight(X, 1);
            X[N] |= 1ull << 63;
            ++e;
        }
    } else {
        bool xBigger = true;
        for (int i = N; i >= 0; --i)
            if (X[i] != Y[i]) {
                xBigger = X[i] > Y[i];
                break;
            }
        u64 (&big)[Sz(N + 1)] = xBigger ? X : Y;
        u64 (&small)[Sz(N + 1)] = xBigger ? Y : X;
        r.Neg = xBigger ? x->Neg : y->Neg;
        u64 borrow = 0;
        for (int i = 0; i <= N; ++i) {
            u128 t = static_cast<u128>(big[i]) - small[i] - borrow;
            X[i] = static_cast<u64>(t);
            borrow = static_cast<u64>(t >> 64) & 1;
        }
        int lz = LeadingZeros(X);
        if (lz == 64 * (N + 1)) return Zero<N>();
        ShiftLeft(X, lz);
        e -= lz;
    }
    for (int i = 0; i < N; ++i) r.M[i] = X[i + 1];
    r.Exp = e;
    return r;
}

// The same for two limbs in 128-bit integers, with one guard limb: the
// quick paths' most frequent operation.
template <>
tBig<2> Add(const tBig<2>& a, const tBig<2>& b) {
    if (a.Zero) return b;
    if (b.Zero) return a;
    const tBig<2>* x = &a;
    const tBig<2>* y = &b;
    if (y->Exp > x->Exp) std::swap(x, y);
    const int d = x->Exp - y->Exp;
    const u128 X = (static_cast<u128>(x->M[1]) << 64) | x->M[0];
    const u128 Y = (static_cast<u128>(y->M[1]) << 64) | y->M[0];
    u128 ys;
    u64 yg;  // the 64 bits below ys
    if (d == 0) {
        ys = Y;
        yg = 0;
    } else if (d < 64) {
        ys = Y >> d;
        yg = static_cast<u64>(Y) << (64 - d);
    } else if (d < 128) {
        ys = Y >> d;
        yg = static_cast<u64>(Y >> (d - 64));
    } else if (d < 192) {
        ys = 0;
        yg = static_cast<u64>(Y >> (d - 64));
    } else {
        ys = 0;
        yg = 0;
    }
    tBig<2> r;
    r.Zero = false;
    int e = x->Exp;
    u128 m;
    if (x->Neg == y->Neg) {
        r.Neg = x->Neg;
        m = X + ys;
        if (m < X) {  // carry out: one bit right
            m = (static_cast<u128>(1) << 127) | (m >> 1);
            ++e;
        }
    } else {
        bool xBigger = d > 0 || X >= Y;
        u128 big = xBigger ? X : ys, small = xBigger ? ys : X;
        u64 bigG = xBigger ? 0 : yg, smallG = xBigger ? yg : 0;
        r.Neg = xBigger ? x->Neg : y->Neg;
        u64 g = bigG - smallG;
        u128 hi = big - small - (bigG < smallG ? 1 : 0);
        if (hi == 0 && g == 0) return Zero<2>();
        int lz;
        if (hi == 0) {
            lz = 128 + std::countl_zero(g);
            m = static_cast<u128>(g) << (lz - 64);
        } else {
            u64 top = static_cast<u64>(hi >> 64);
            lz = top ? std::countl_zero(top) : 64 + std::countl_zero(static_cast<u64>(hi));
            m = lz ? (hi << lz) | (lz < 64 ? static_cast<u128>(g >> (64 - lz)) : static_cast<u128>(g) << (lz - 64)) : hi;
        }
        e -= lz;
    }
    r.M[0] = static_cast<u64>(m);
    r.M[1] = static_cast<u64>(m >> 64);
    r.Exp = e;
    return r;
}

template <int N>
tBig<N> Sub(const tBig<N>& a, const tBig<N>& b) {
    return Add(a, Neg(b));
}

// a / d for a small whole d (1 <= d < 2^63).
template <int N>
tBig<N> DivSmall(const tBig<N>& a, u64 d) {
    if (a.Zero) return a;
    u64 q[Sz(N + 1)];
    u128 rem = 0;
    for (int i = N - 1; i >= 0; --i) {
        u128 cur = (rem << 64) | a.M[i];
        q[i + 1] = static_cast<u64>(cur / d);
        rem = cur % d;
    }
    q[0] = static_cast<u64>((rem << 64) / d);
    int lz = LeadingZeros(q);
    ShiftLeft(q, lz);
    tBig<N> r;
    for (int i = 0; i < N; ++i) r.M[i] = q[i + 1];
    r.Exp = a.Exp - lz;
    r.Neg = a.Neg;
    r.Zero = false;
    return r;
}

// 1 / b by Newton's iteration from a 62-bit estimate, each step doubling the
// correct bits, until they are within 8 bits of the width.
template <int N>
tBig<N> Recip(const tBig<N>& b) {
    u128 q = ~static_cast<u128>(0) / b.M[N - 1];
    tBig<N> y = FromU128<N>(q, -64 - b.Exp);
    y.Neg = b.Neg;
    const tBig<N> one = One<N>();
    for (int bits = 62; bits < 64 * N - 8; bits *= 2) {
        tBig<N> e = Sub(one, Mul(b, y));
        y = Add(y, Mul(y, e));
    }
    return y;
}

template <int N>
tBig<N> Div(const tBig<N>& a, const tBig<N>& b) {
    return Mul(a, Recip(b));
}

// sqrt(a) for a > 0: Newton's iteration for 1/sqrt(a) from a double
// estimate, then a times it.
template <int N>
tBig<N> Sqrt(const tBig<N>& a) {
    if (a.Zero) return a;
    double d = static_cast<double>(a.M[N - 1] >> 11) * Pow2(-53);  // [0.5, 1)
    int e = a.Exp;
    if (e & 1) {
        d *= 2;
        --e;
    }
    double y0 = 1;  // 1/sqrt(d) for d in [0.5, 2)
    for (int i = 0; i < 8; ++i) y0 = y0 * (1.5 - 0.5 * d * y0 * y0);
    tBig<N> y = Scale(FromDouble<N>(y0), -e / 2);
    const tBig<N> one = One<N>();
    for (int bits = 48; bits < 64 * N - 8; bits *= 2) {
        tBig<N> t = Sub(one, Mul(a, Square(y)));
        y = Add(y, Scale(Mul(y, t), -1));
    }
    return Mul(a, y);
}

template <int N>
bool Less(const tBig<N>& a, double bound) {  // |a| < bound, by estimate
    return ToDouble(a) < bound;
}

// ---------------------------------------------------------------------------
// Rounding to the extended format.

// y (nonzero) rounded to the 64-bit grid (subnormals on theirs) when its
// error bound decides the rounding; false when it does not.
template <int N>
bool Round(const tBig<N>& y, tRealBits& out, bool force = false) {
    if (y.Zero) {
        out = {0, static_cast<uint16_t>(y.Neg ? 0x8000 : 0)};
        return force;
    }
    const int sign = y.Neg ? 0x8000 : 0;
    int T = y.Exp;  // y in [2^(T-1), 2^T)
    if (T > 16385) {
        out = {1ull << 63, static_cast<uint16_t>(sign | 0x7FFF)};
        return true;
    }
    int keep = T >= -16381 ? 64 : T + 16445;  // bits of the result's grid
    if (keep < 0) {
        out = {0, static_cast<uint16_t>(sign)};
        return true;
    }
    // Split M into its top `keep` bits and the rest, compared with the half
    // unit; the error is below 2^kGuardBits units of M's last bit.
    constexpr int kBits = 64 * N;
    int restBits = kBits - keep;
    u64 rest[Sz(N)];
    for (int i = 0; i < N; ++i) rest[i] = y.M[i];
    u64 kept;
    {
        u64 v[Sz(N)];
        for (int i = 0; i < N; ++i) v[i] = y.M[i];
        ShiftRight(v, restBits);
        kept = v[0];
        KeepLow(rest, restBits);
    }
    // distance = |rest - half| must exceed 2^kGuardBits.
    u64 half[Sz(N)] = {};
    half[(restBits - 1) / 64] = 1ull << ((restBits - 1) % 64);
    u64 diff[Sz(N)];
    bool above = false;
    for (int i = N - 1; i >= 0; --i)
        if (rest[i] != half[i]) {
            above = rest[i] > half[i];
            break;
        }
    const u64(&hi)[Sz(N)] = above ? rest : half;
    const u64(&lo)[Sz(N)] = above ? half : rest;
    u64 borrow = 0;
    for (int i = 0; i < N; ++i) {
        u128 t = static_cast<u128>(hi[i]) - lo[i] - borrow;
        diff[i] = static_cast<u64>(t);
        borrow = static_cast<u64>(t >> 64) & 1;
    }
    if (!force && LeadingZeros(diff) >= kBits - kGuardBits - 1) return false;
    u64 q = kept + (above ? 1 : 0);
    if (keep == 64) {
        if (q == 0) {  // carried out of 64 bits
            q = 1ull << 63;
            ++T;
        }
        int eb = T + 16382;
        if (eb >= 0x7FFF) {
            out = {1ull << 63, static_cast<uint16_t>(sign | 0x7FFF)};
            return true;
        }
        out = {q, static_cast<uint16_t>(sign | eb)};
        return true;
    }
    // A subnormal result (or the smallest normal one after a carry).
    out = {q, static_cast<uint16_t>(sign | ((q >> 63) ? 1 : 0))};
    return true;
}

// The kernel at 2, 4 and then 8 limbs until the rounding is decided; the
// widest result is taken as it is if even that does not decide it (only a
// value on a midpoint would, and the callers take those out first).
template <class F>
tRealBits Decide(F kernel) {
    tRealBits r;
    if (Round(kernel(std::integral_constant<int, 2>{}), r)) return r;
    if (Round(kernel(std::integral_constant<int, 4>{}), r)) return r;
    Round(kernel(std::integral_constant<int, 8>{}), r, true);
    return r;
}

// ---------------------------------------------------------------------------
// Kernels.

// exp(y) - 1 for |y| <= 0.35: the series on y / 2^s, then s doublings
// e(2a) = e(a) (e(a) + 2).
template <int N>
tBig<N> Expm1Small(const tBig<N>& y0) {
    if (y0.Zero) return y0;
    int s = y0.Exp + 8;
    if (s < 0) s = 0;
    tBig<N> y = Scale(y0, -s);
    double ya = ToDouble(y), t = 1, eps = Pow2(-64 * N - 4);
    int K = 1;
    while (t > eps && K < 400) {
        ++K;
        t *= ya / K;
    }
    const tBig<N> one = One<N>();
    tBig<N> p = one;
    for (int k = K; k >= 2; --k) p = Add(one, DivSmall(Mul(p, y), static_cast<u64>(k)));
    tBig<N> e = Mul(y, p);
    const tBig<N> two = FromU64<N>(2, 0);
    for (int i = 0; i < s; ++i) e = Mul(e, Add(e, two));
    return e;
}

// x = k ln2 + r with |r| <= about ln2 / 2; k from a double estimate.
template <int N>
int ReduceLn2(const tBig<N>& x, tBig<N>& r) {
    double xd = ToDouble(x) * (x.Neg ? -1 : 1);
    double kd = xd * 1.4426950408889634;
    int k = static_cast<int>(kd + (kd >= 0 ? 0.5 : -0.5));
    if (k == 0) {
        r = x;
        return 0;
    }
    tBig<N> kl = Mul(FromU64<N>(static_cast<u64>(k < 0 ? -k : k), 0, k < 0), FromConstant<N>(kLn2));
    r = Sub(x, kl);
    return k;
}

// exp(x) - 1 for |x| up to about 12000.
template <int N>
tBig<N> Expm1(const tBig<N>& x) {
    tBig<N> r;
    int k = ReduceLn2(x, r);
    tBig<N> e = Expm1Small(r);
    if (k == 0) return e;
    return Sub(Scale(Add(One<N>(), e), k), One<N>());
}

template <int N>
tBig<N> ExpBig(const tBig<N>& x) {
    tBig<N> r;
    int k = ReduceLn2(x, r);
    return Scale(Add(One<N>(), Expm1Small(r)), k);
}

// atanh(s) for |s| <= 0.2 by its series s (1 + s^2/3 + s^4/5 + ...).
template <int N>
tBig<N> AtanhSeries(const tBig<N>& s) {
    if (s.Zero) return s;
    tBig<N> s2 = Square(s);
    double q = ToDouble(s2), t = 1, eps = Pow2(-64 * N - 4);
    int K = 0;
    while (t > eps && K < 400) {
        ++K;
        t *= q;
    }
    const tBig<N> one = One<N>();
    tBig<N> p = DivSmall(one, static_cast<u64>(2 * K + 1));
    for (int k = K - 1; k >= 0; --k) p = Add(DivSmall(one, static_cast<u64>(2 * k + 1)), Mul(s2, p));
    return Mul(s, p);
}

// ln(v) for v > 0: v = m 2^k with m in [sqrt(1/2), sqrt(2)), and
// ln(m) = 2 atanh((m - 1) / (m + 1)).
template <int N>
tBig<N> LnBig(const tBig<N>& v) {
    tBig<N> m = v;
    int k = m.Exp;
    m.Exp = 0;  // [1/2, 1)
    if (m.M[N - 1] < 0xB504F333F9DE6484ull) {
        m.Exp = 1;
        --k;
    }
    const tBig<N> one = One<N>();
    tBig<N> s = Div(Sub(m, one), Add(m, one));
    tBig<N> l = Scale(AtanhSeries(s), 1);
    if (k == 0) return l;
    tBig<N> kl = Mul(FromU64<N>(static_cast<u64>(k < 0 ? -k : k), 0, k < 0), FromConstant<N>(kLn2));
    return Add(kl, l);
}

// ln(1 + u) for u > -1, accurate also for small u.
template <int N>
tBig<N> Ln1p(const tBig<N>& u) {
    const tBig<N> one = One<N>();
    if (Less(u, 0.5)) {
        tBig<N> s = Div(u, Add(FromU64<N>(2, 0), u));
        return Scale(AtanhSeries(s), 1);
    }
    return LnBig(Add(one, u));
}

// atan(t) for 0 <= t <= 1: three halvings t / (1 + sqrt(1 + t^2)) bring it
// below 0.05, then the series t (1 - t^2/3 + t^4/5 - ...).
template <int N>
tBig<N> AtanSmall(tBig<N> t) {
    if (t.Zero) return t;
    const tBig<N> one = One<N>();
    int h = 0;
    while (!Less(t, 0.05)) {
        t = Div(t, Add(one, Sqrt(Add(one, Square(t)))));
        ++h;
    }
    tBig<N> t2 = Square(t);
    double q = ToDouble(t2), x = 1, eps = Pow2(-64 * N - 4);
    int K = 0;
    while (x > eps && K < 400) {
        ++K;
        x *= q;
    }
    tBig<N> p = DivSmall(one, static_cast<u64>(2 * K + 1));
    if (K % 2) p = Neg(p);
    for (int k = K - 1; k >= 0; --k) {
        tBig<N> c = DivSmall(one, static_cast<u64>(2 * k + 1));
        if (k % 2) c = Neg(c);
        p = Add(c, Mul(t2, p));
    }
    return Scale(Mul(t, p), h);
}

// atan(num / den) for num, den >= 0, not both 0.
template <int N>
tBig<N> AtanRatio(const tBig<N>& num, const tBig<N>& den) {
    if (num.Zero) return num;
    if (den.Zero) return FromConstant<N>(kPiHalf);
    bool swap = num.Exp > den.Exp || (num.Exp == den.Exp && !Less(Div(num, den), 1.0));
    if (!swap) return AtanSmall(Div(num, den));
    return Sub(FromConstant<N>(kPiHalf), AtanSmall(Div(den, num)));
}

// sin and cos of the reduced argument |r| <= pi/4.
template <int N>
tBig<N> SinSeries(const tBig<N>& r) {
    if (r.Zero) return r;
    tBig<N> r2 = Square(r);
    double q = ToDouble(r2), t = 1, eps = Pow2(-64 * N - 4);
    int K = 0;
    while (t > eps && K < 400) {
        ++K;
        t *= q / ((2.0 * K) * (2.0 * K + 1));
    }
    const tBig<N> one = One<N>();
    tBig<N> p = one;
    for (int k = K; k >= 1; --k) p = Sub(one, DivSmall(Mul(r2, p), static_cast<u64>((2 * k) * (2 * k + 1))));
    return Mul(r, p);
}

template <int N>
tBig<N> CosSeries(const tBig<N>& r) {
    const tBig<N> one = One<N>();
    if (r.Zero) return one;
    tBig<N> r2 = Square(r);
    double q = ToDouble(r2), t = 1, eps = Pow2(-64 * N - 4);
    int K = 0;
    while (t > eps && K < 400) {
        ++K;
        t *= q / ((2.0 * K - 1) * (2.0 * K));
    }
    tBig<N> p = one;
    for (int k = K; k >= 1; --k) p = Sub(one, DivSmall(Mul(r2, p), static_cast<u64>((2 * k - 1) * (2 * k))));
    return p;
}

// m times bits i0 .. i0 + 64 (Z - 1) - 1 of 2/pi (bit i weighs 2^-i), as Z
// limbs: m 2/pi less what the lower bits add, in units of 2^-(i0 + 64 (Z - 1) - 1).
template <std::size_t Z>
void TimesTwoOverPi(u64 m, int i0, u64 (&P)[Z]) {
    constexpr int L = static_cast<int>(Z) - 1;
    u64 carry = 0;
    for (int k = 0; k < L; ++k) {
        const int p = i0 - 1 + 64 * (L - 1 - k);
        const int w = p / 64, sh = p % 64;
        const u64 c = sh ? (kTwoOverPi[w] << sh) | (kTwoOverPi[w + 1] >> (64 - sh)) : kTwoOverPi[w];
        const u128 t = static_cast<u128>(m) * c + carry;
        P[k] = static_cast<u64>(t);
        carry = static_cast<u64>(t >> 64);
    }
    P[L] = carry;
}

// |x| = (4 n + j) pi/2 + r with |r| <= pi/4: the quadrant j and r, from
// the bits of 2/pi that matter at x's exponent (all lower ones only add
// multiples of 4 to x 2/pi).
template <int N>
int ReduceHalfPi(tRealBits x, tBig<N>& r) {
    int eb = x.SignExp & 0x7FFF;
    if (eb < 16382) {  // |x| < 1/2
        r = Abs(FromReal<N>(x));
        return 0;
    }
    constexpr int L = N + 3;
    const u64 m = x.Mant;
    const int e = eb - 16383 - 63;  // |x| = m 2^e
    const int i0 = e - 1 > 1 ? e - 1 : 1;
    u64 P[Sz(L + 1)];
    TimesTwoOverPi(m, i0, P);
    // |x| 2/pi = P 2^-q.
    const int q = i0 + 64 * L - 1 - e;
    u64 F[Sz(L + 1)];
    for (int k = 0; k <= L; ++k) F[k] = P[k];
    u64 I[Sz(L + 1)];
    for (int k = 0; k <= L; ++k) I[k] = P[k];
    ShiftRight(I, q);
    int j = static_cast<int>(I[0] & 3);
    KeepLow(F, q);
    bool neg = false;
    if ((F[(q - 1) / 64] >> ((q - 1) % 64)) & 1) {  // fraction >= 1/2: 2^q - F
        u64 borrow = 0;
        for (int k = 0; k <= L; ++k) {
            u128 t = static_cast<u128>(0) - F[k] - borrow;
            F[k] = static_cast<u64>(t);
            borrow = static_cast<u64>(t >> 64) & 1;
        }
        KeepLow(F, q);
        neg = true;
        j = (j + 1) & 3;
    }
    int lz = LeadingZeros(F);
    if (lz == 64 * (L + 1)) {
        r = Zero<N>();
        return j;
    }
    ShiftLeft(F, lz);
    tBig<N> f;
    for (int k = 0; k < N; ++k) f.M[k] = F[L + 1 - N + k];
    f.Exp = 64 * (L + 1) - lz - q;
    f.Neg = neg;
    f.Zero = false;
    r = Mul(f, FromConstant<N>(kPiHalf));
    return j;
}


// ---------------------------------------------------------------------------
// Quick paths for sin, cos and ln: fixed point with 124 fraction bits in a
// signed 128-bit integer (|value| < 8), table lookups and short
// polynomials. Their error stays below 2^-118 absolute, and they give up
// (for the general kernels) when the result is below 2^-20, so that it is
// also within the relative bound that Round assumes for two limbs.

using i128 = __int128;
constexpr i128 kOne124 = static_cast<i128>(1) << 124;

constexpr u128 Wide(const u64 (&w)[2]) { return (static_cast<u128>(w[0]) << 64) | w[1]; }

// a * b >> shift for 64 <= shift <= 255, of two 128-bit magnitudes.
inline u128 MulShift(u128 a, u128 b, int shift) {
    const u64 a0 = static_cast<u64>(a), a1 = static_cast<u64>(a >> 64);
    const u64 b0 = static_cast<u64>(b), b1 = static_cast<u64>(b >> 64);
    const u128 p00 = static_cast<u128>(a0) * b0, p01 = static_cast<u128>(a0) * b1;
    const u128 p10 = static_cast<u128>(a1) * b0, p11 = static_cast<u128>(a1) * b1;
    const u128 mid = (p00 >> 64) + static_cast<u64>(p01) + static_cast<u64>(p10);
    const u128 lo = (mid << 64) | static_cast<u64>(p00);
    const u128 hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    if (shift >= 128) return hi >> (shift - 128);
    return (hi << (128 - shift)) | (lo >> shift);
}

inline i128 FMul(i128 a, i128 b) {
    const bool neg = (a < 0) != (b < 0);
    const u128 m = MulShift(static_cast<u128>(a < 0 ? -a : a), static_cast<u128>(b < 0 ? -b : b), 124);
    return neg ? -static_cast<i128>(m) : static_cast<i128>(m);
}

// The fixed-point value as a two-limb number.
tBig<2> FromFixed(i128 v) {
    tBig<2> r = FromU128<2>(static_cast<u128>(v < 0 ? -v : v), -124);
    r.Neg = v < 0;
    return r;
}

// A two-limb value below 8 in magnitude as fixed point (truncated).
i128 ToFixed(const tBig<2>& v) {
    if (v.Zero) return 0;
    const int shift = 4 - v.Exp;  // v = M 2^(Exp - 128): M 2^(Exp - 4) in 2^-124 units
    const u128 M = (static_cast<u128>(v.M[1]) << 64) | v.M[0];
    const u128 mag = shift >= 128 ? 0 : M >> shift;
    return v.Neg ? -static_cast<i128>(mag) : static_cast<i128>(mag);
}

constexpr u64 Factorial(int n) { return n <= 1 ? 1 : static_cast<u64>(n) * Factorial(n - 1); }
// (-1)^k / (2k+1)! and (-1)^k / (2k)! for k = 0..6, and (-1)^(n+1) / n.
struct tQuickCoefficients {
    i128 Sin[7], Cos[7], Ln[14];
    constexpr tQuickCoefficients() : Sin{}, Cos{}, Ln{} {
        for (int k = 0; k <= 6; ++k) {
            i128 s = kOne124 / static_cast<i128>(Factorial(2 * k + 1));
            i128 c = kOne124 / static_cast<i128>(Factorial(2 * k));
            Sin[k] = k % 2 ? -s : s;
            Cos[k] = k % 2 ? -c : c;
        }
        for (int n = 1; n <= 13; ++n) Ln[n] = (n % 2 ? kOne124 : -kOne124) / n;
    }
};
constexpr tQuickCoefficients kQuick;

// |x| = (4 n + j) pi/2 + (i/256 + d) pi/2 with |d| <= 1/512, from three limbs
// of 2/pi (the fraction to 2^-125); delta = d pi/2. False when the
// fraction is below 2^-20 (x close to a multiple of pi/2) or x is subnormal.
bool QuickReduce(tRealBits x, int& j, int& i, i128& delta) {
    const int eb = x.SignExp & 0x7FFF;
    if (eb == 0) return false;
    const u64 m = x.Mant;
    const int e = eb - 16383 - 63;
    const int i0 = e - 1 > 1 ? e - 1 : 1;
    u64 P[4];
    TimesTwoOverPi(m, i0, P);
    const int q = i0 + 191 - e;  // |x| 2/pi = P 2^-q
    const int shift = q - 128;
    if (shift >= 256) return false;
    u64 T[4] = {P[0], P[1], P[2], P[3]};
    ShiftRight(T, shift);
    const u128 U = (static_cast<u128>(T[1]) << 64) | T[0];  // the fraction, 2^-128 units
    j = 0;
    if (q < 256) {
        u64 J[4] = {P[0], P[1], P[2], P[3]};
        ShiftRight(J, q);
        j = static_cast<int>(J[0] & 3);
    }
    const int top = static_cast<int>(U >> 120) + static_cast<int>((U >> 119) & 1);  // 0..256
    const i128 d = static_cast<i128>(U - (static_cast<u128>(top) << 120));
    if (top > 128) {
        j = (j + 1) & 3;
        i = top - 256;
    } else {
        i = top;
    }
    const u128 ad = static_cast<u128>(d < 0 ? -d : d);
    if (i == 0 && ad < (static_cast<u128>(1) << 108)) return false;
    const u128 md = MulShift(ad, Wide(kPiHalf124), 128);
    delta = d < 0 ? -static_cast<i128>(md) : static_cast<i128>(md);
    return true;
}

// sin and cos of |x|, as two-limb numbers; false when the quick path does
// not apply.
bool QuickSinCos(tRealBits x, tBig<2>& sin, tBig<2>& cos) {
    int j, i;
    i128 delta;
    if (!QuickReduce(x, j, i, delta)) return false;
    const i128 t = FMul(delta, delta);
    i128 ps = kQuick.Sin[6], pc = kQuick.Cos[6];
    for (int k = 5; k >= 1; --k) {
        ps = kQuick.Sin[k] + FMul(t, ps);
        pc = kQuick.Cos[k] + FMul(t, pc);
    }
    const i128 sd = delta + FMul(delta, FMul(t, ps));
    const i128 cd = kOne124 + FMul(t, pc);
    const auto& row = kSinCosTable[i < 0 ? -i : i];
    const i128 sa = static_cast<i128>(Wide(row[0])) * (i < 0 ? -1 : 1);
    const i128 ca = static_cast<i128>(Wide(row[1]));
    const i128 st = FMul(sa, cd) + FMul(ca, sd);
    const i128 ct = FMul(ca, cd) - FMul(sa, sd);
    const i128 sv[4] = {st, ct, -st, -ct};
    sin = FromFixed(sv[j]);
    cos = FromFixed(sv[(j + 1) & 3]);
    return true;
}

// exp(r) - 1 for |r| <= ln2/256 in fixed point, by its series to r^11.
i128 QuickExpm1Series(i128 r) {
    static constexpr struct tCoefficients {
        i128 C[12];
        constexpr tCoefficients() : C{} {
            for (int n = 0; n <= 11; ++n) C[n] = kOne124 / static_cast<i128>(Factorial(n));
        }
    } kExpCoefficients;
    i128 p = kExpCoefficients.C[11];
    for (int n = 10; n >= 2; --n) p = kExpCoefficients.C[n] + FMul(r, p);
    return r + FMul(FMul(r, r), p);
}

// exp(x) for 2^-60 <= |x| < 16384: x = (128 k + i) ln2/128 + r, exp(x) =
// 2^k 2^(i/128) exp(r). r is computed in two limbs (within 2^-113 of the
// exact value for every such x), so the result is within 2^-112 relative.
bool QuickExp(const tBig<2>& x, tBig<2>& out) {
    const double xd = ToDouble(x) * (x.Neg ? -1 : 1);
    const double nd = xd * 184.66496523378731;  // 128 / ln2
    const int n = static_cast<int>(nd + (nd >= 0 ? 0.5 : -0.5));
    const tBig<2> step = Scale(FromConstant<2>(kLn2), -7);
    const tBig<2> r = n == 0 ? x : Sub(x, Mul(FromU64<2>(static_cast<u64>(n < 0 ? -n : n), 0, n < 0), step));
    if (!r.Zero && r.Exp > -7) return false;  // |r| within ln2/256, unless the estimate of n failed
    const i128 rf = ToFixed(r);
    const int k = n >> 7, i = n & 127;  // floor division: 2^k 2^(i/128) = 2^(n/128)
    const i128 t = static_cast<i128>(Wide(kExp2Table[i]));
    out = Scale(FromFixed(t + FMul(t, QuickExpm1Series(rf))), k);
    return true;
}

// exp(y) - 1 for 2^-20 <= y < 0.6, y = m 2^e, all in fixed point:
// y = i ln2/128 + r, the result 2^(i/128) exp(r) - 1, within 2^-120
// absolute and so 2^-100 relative.
bool QuickExpm1(u64 m, int e, tBig<2>& out) {
    if (e < -124 || e > -64) return false;
    const i128 y = static_cast<i128>(static_cast<u128>(m) << (124 + e));
    if (y < (static_cast<i128>(1) << 104) || y >= kOne124 / 10 * 6) return false;
    const double yd = static_cast<double>(m) * Pow2(e);
    const int n = static_cast<int>(yd * 184.66496523378731 + 0.5);
    const i128 step = static_cast<i128>(MulShift(static_cast<u128>(n) << 64, Wide(kLn2Over128_131), 71));
    const i128 t = static_cast<i128>(Wide(kExp2Table[n]));
    out = FromFixed(t + FMul(t, QuickExpm1Series(y - step)) - kOne124);
    return true;
}

// atan(t) for 0 <= t <= 1 (a little above 1 from a rounded quotient), in
// fixed point within 2^-120: atan(t) = atan(i/64) + atan(u) with
// u = (t - i/64) / (1 + t i/64), |u| <= 1/128, by the series of atan(u) to
// u^19.
i128 QuickAtanFixed(const tBig<2>& t) {
    static constexpr struct tCoefficients {
        i128 C[10];
        constexpr tCoefficients() : C{} {
            for (int n = 0; n <= 9; ++n) C[n] = (n % 2 ? -kOne124 : kOne124) / (2 * n + 1);
        }
    } kAtanCoefficients;
    const int i = static_cast<int>(ToDouble(t) * 64 + 0.5);
    tBig<2> u = t;
    if (i > 0) {
        const tBig<2> c = FromU64<2>(static_cast<u64>(i), -6);
        u = Div(Sub(t, c), Add(One<2>(), Mul(t, c)));
    }
    const i128 uf = ToFixed(u);
    const i128 u2 = FMul(uf, uf);
    i128 p = kAtanCoefficients.C[9];
    for (int n = 8; n >= 1; --n) p = kAtanCoefficients.C[n] + FMul(u2, p);
    return static_cast<i128>(Wide(kAtanTable[i > 64 ? 64 : i])) + uf + FMul(uf, FMul(u2, p));
}

// atan(num / den) for num, den > 0, or pi minus it: false when the result
// is below 2^-20.
bool QuickAtanRatio(const tBig<2>& num, const tBig<2>& den, bool fromPi, tBig<2>& out) {
    const i128 halfPi = static_cast<i128>(Wide(kPiHalf124));
    const bool swap = num.Exp > den.Exp || (num.Exp == den.Exp && num.M[1] > den.M[1]);
    i128 v = swap ? halfPi - QuickAtanFixed(Div(den, num)) : QuickAtanFixed(Div(num, den));
    if (fromPi) v = 2 * halfPi - v;
    if (v < (static_cast<i128>(1) << 104)) return false;
    out = FromFixed(v);
    return true;
}

// ln(2^k M/2^127) for M with its top bit set: M/2^127 = 1 + i/256 + ..., and
// c_i M/2^127 = 1 + r with |r| <= 2^-9 (exact for a 64-bit M), so ln = k ln2
// - ln c_i + ln(1 + r) by its series. False when the result is below 2^-20.
bool QuickLnOf(u128 M, int k, tBig<2>& out) {
    const tLnEntry& e = kLnTable[static_cast<int>(M >> 119) & 0xFF];
    const i128 r = static_cast<i128>(MulShift(M, static_cast<u128>(e.C) << 64, 91)) - kOne124;
    i128 p = kQuick.Ln[13];
    for (int n = 12; n >= 2; --n) p = kQuick.Ln[n] + FMul(r, p);
    const i128 s = static_cast<i128>(Wide(e.MinusLnC)) + r + FMul(r, FMul(r, p));
    if (k == 0 || k == -1) {
        const i128 v = k ? s - static_cast<i128>(Wide(kLn2_124)) : s;
        if ((v < 0 ? -v : v) < (static_cast<i128>(1) << 104)) return false;
        out = FromFixed(v);
        return true;
    }
    out = Add(FromFixed(s), Mul(FromU64<2>(static_cast<u64>(k < 0 ? -k : k), 0, k < 0), FromConstant<2>(kLn2)));
    return true;
}

// ln(x) for a positive normal x (an unnormal, without its leading bit, goes
// to the general kernel, which normalises).
bool QuickLn(tRealBits x, tBig<2>& out) {
    const int eb = x.SignExp & 0x7FFF;
    if (eb == 0 || !(x.Mant >> 63)) return false;
    return QuickLnOf(static_cast<u128>(x.Mant) << 64, eb - 16383, out);
}

// ln(v) for v > 0 of two limbs (within 2^-128 of the value meant: the
// result is then within 2^-127 absolute, and at least 2^-20).
bool QuickLnBig(const tBig<2>& v, tBig<2>& out) {
    return QuickLnOf((static_cast<u128>(v.M[1]) << 64) | v.M[0], v.Exp - 1, out);
}

// ---------------------------------------------------------------------------
// Special values.

constexpr uint16_t kSignBit = 0x8000;
bool IsNaN(tRealBits x) { return (x.SignExp & 0x7FFF) == 0x7FFF && (x.Mant << 1) != 0; }
bool IsInf(tRealBits x) { return (x.SignExp & 0x7FFF) == 0x7FFF && (x.Mant << 1) == 0; }
bool IsZero(tRealBits x) { return (x.SignExp & 0x7FFF) == 0 && x.Mant == 0; }
bool Negative(tRealBits x) { return x.SignExp & kSignBit; }
tRealBits Quiet(tRealBits x) { return {x.Mant | (1ull << 62), x.SignExp}; }
tRealBits Indefinite() { return {0xC000000000000000ull, 0xFFFF}; }
tRealBits Infinity(bool neg) { return {1ull << 63, static_cast<uint16_t>((neg ? kSignBit : 0) | 0x7FFF)}; }
tRealBits OneBits(bool neg = false) { return {1ull << 63, static_cast<uint16_t>((neg ? kSignBit : 0) | 16383)}; }
tRealBits Flip(tRealBits x, bool neg) { return {x.Mant, static_cast<uint16_t>(x.SignExp ^ (neg ? kSignBit : 0))}; }
tRealBits AbsBits(tRealBits x) { return {x.Mant, static_cast<uint16_t>(x.SignExp & 0x7FFF)}; }
// The biased exponent: |x| in [2^(eb-16383), 2^(eb-16382)) for normal x.
int BiasedExp(tRealBits x) { return x.SignExp & 0x7FFF; }
// |x| compared with 1: -1, 0, 1.
int CompareOne(tRealBits x) {
    int eb = BiasedExp(x);
    if (eb < 16383) return -1;
    if (eb > 16383) return 1;
    return x.Mant == (1ull << 63) ? 0 : 1;
}

template <int N>
tBig<N> Arg(tRealBits x) {
    return FromReal<N>(x);
}

// sin or cos of the quadrant j and reduced argument r.
template <int N>
tBig<N> SinOfQuadrant(int j, const tBig<N>& r) {
    switch (j) {
        case 0: return SinSeries(r);
        case 1: return CosSeries(r);
        case 2: return Neg(SinSeries(r));
        default: return Neg(CosSeries(r));
    }
}

}  // namespace

tRealBits Sin(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsInf(x)) return Indefinite();
    if (IsZero(x)) return x;
    bool neg = Negative(x);
    tBig<2> qs, qc;
    tRealBits q;
    if (QuickSinCos(x, qs, qc) && Round(qs, q)) return Flip(q, neg);
    return Flip(Decide([&](auto n) {
                    constexpr int N = decltype(n)::value;
                    tBig<N> r;
                    int j = ReduceHalfPi(x, r);
                    return SinOfQuadrant(j, r);
                }),
                neg);
}

tRealBits Cos(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsInf(x)) return Indefinite();
    if (IsZero(x)) return OneBits();
    tBig<2> qs, qc;
    tRealBits q;
    if (QuickSinCos(x, qs, qc) && Round(qc, q)) return q;
    return Decide([&](auto n) {
        constexpr int N = decltype(n)::value;
        tBig<N> r;
        int j = ReduceHalfPi(x, r);
        return SinOfQuadrant((j + 1) & 3, r);
    });
}

void SinCos(tRealBits x, tRealBits& s, tRealBits& c) {
    if (IsNaN(x) || IsInf(x) || IsZero(x)) {
        s = Sin(x);
        c = Cos(x);
        return;
    }
    tBig<2> qs, qc;
    if (QuickSinCos(x, qs, qc)) {
        if (Round(qs, s)) s = Flip(s, Negative(x));
        else s = Sin(x);
        if (!Round(qc, c)) c = Cos(x);
        return;
    }
    s = Sin(x);
    c = Cos(x);
}

tRealBits Tan(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsInf(x)) return Indefinite();
    if (IsZero(x)) return x;
    bool neg = Negative(x);
    tBig<2> qs, qc;
    tRealBits q;
    if (QuickSinCos(x, qs, qc) && Round(Div(qs, qc), q)) return Flip(q, neg);
    return Flip(Decide([&](auto n) {
                    constexpr int N = decltype(n)::value;
                    tBig<N> r;
                    int j = ReduceHalfPi(x, r);
                    if (j & 1) return Neg(Div(CosSeries(r), SinSeries(r)));
                    return Div(SinSeries(r), CosSeries(r));
                }),
                neg);
}

tRealBits Atan(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsZero(x)) return x;
    bool neg = Negative(x);
    if (IsInf(x)) return Flip(Decide([](auto n) { return FromConstant<decltype(n)::value>(kPiHalf); }), neg);
    {
        tBig<2> q;
        tRealBits r;
        if (QuickAtanRatio(Abs(Arg<2>(x)), One<2>(), false, q) && Round(q, r)) return Flip(r, neg);
    }
    return Flip(Decide([&](auto n) {
                    constexpr int N = decltype(n)::value;
                    return AtanRatio(Abs(Arg<N>(x)), One<N>());
                }),
                neg);
}

// asin(x) = atan(x / sqrt(1 - x^2)), with 1 - x^2 = (1 - x)(1 + x) exact.
tRealBits Asin(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsZero(x)) return x;
    int c = CompareOne(x);
    if (c > 0) return Indefinite();
    bool neg = Negative(x);
    if (c < 0) {
        tBig<2> a = Abs(Arg<2>(x)), one = One<2>(), q;
        tRealBits r;
        if (QuickAtanRatio(a, Sqrt(Mul(Sub(one, a), Add(one, a))), false, q) && Round(q, r)) return Flip(r, neg);
    }
    return Flip(Decide([&](auto n) {
                    constexpr int N = decltype(n)::value;
                    if (c == 0) return FromConstant<N>(kPiHalf);
                    tBig<N> a = Abs(Arg<N>(x)), one = One<N>();
                    tBig<N> t = Sqrt(Mul(Sub(one, a), Add(one, a)));
                    return AtanRatio(a, t);
                }),
                neg);
}

tRealBits Acos(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    int c = CompareOne(x);
    if (c > 0) return Indefinite();
    if (c == 0 && !Negative(x)) return {0, 0};
    bool neg = Negative(x);
    if (c < 0 && !IsZero(x)) {
        tBig<2> a = Abs(Arg<2>(x)), one = One<2>(), q;
        tRealBits r;
        if (QuickAtanRatio(Sqrt(Mul(Sub(one, a), Add(one, a))), a, neg, q) && Round(q, r)) return r;
    }
    return Decide([&](auto n) {
        constexpr int N = decltype(n)::value;
        if (c == 0) return FromConstant<N>(kPi);
        if (IsZero(x)) return FromConstant<N>(kPiHalf);
        tBig<N> a = Abs(Arg<N>(x)), one = One<N>();
        tBig<N> t = Sqrt(Mul(Sub(one, a), Add(one, a)));
        tBig<N> angle = AtanRatio(t, a);
        return neg ? Sub(FromConstant<N>(kPi), angle) : angle;
    });
}

tRealBits Exp(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsInf(x)) return Negative(x) ? tRealBits{0, 0} : x;
    if (IsZero(x)) return OneBits();
    if (BiasedExp(x) >= 16383 + 14) return Negative(x) ? tRealBits{0, 0} : Infinity(false);  // |x| >= 16384
    tBig<2> q;
    tRealBits r;
    if (BiasedExp(x) >= 16383 - 60 && QuickExp(Arg<2>(x), q) && Round(q, r)) return r;
    return Decide([&](auto n) { return ExpBig(Arg<decltype(n)::value>(x)); });
}

tRealBits Sinh(tRealBits x) {
    if (IsNaN(x) || IsInf(x) || IsZero(x)) return IsNaN(x) ? Quiet(x) : x;
    bool neg = Negative(x);
    if (BiasedExp(x) >= 16383 + 14) return Infinity(neg);
    {
        // (E - 1/E) / 2 from 1/2 on, where it loses under a bit; below it
        // the form of the general kernel.
        tBig<2> a = Abs(Arg<2>(x)), q;
        tRealBits r;
        if (!Less(a, 0.5)) {
            if (QuickExp(a, q) && Round(Scale(Sub(q, Recip(q)), -1), r)) return Flip(r, neg);
        } else if (QuickExpm1(x.Mant, BiasedExp(x) - 16383 - 63, q) &&
                   Round(Scale(Add(q, Div(q, Add(q, One<2>()))), -1), r)) {
            return Flip(r, neg);
        }
    }
    // (e + e / (e + 1)) / 2 with e = exp(|x|) - 1: no cancellation.
    return Flip(Decide([&](auto n) {
                    constexpr int N = decltype(n)::value;
                    tBig<N> e = Expm1(Abs(Arg<N>(x)));
                    return Scale(Add(e, Div(e, Add(e, One<N>()))), -1);
                }),
                neg);
}

tRealBits Cosh(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsInf(x)) return AbsBits(x);
    if (IsZero(x)) return OneBits();
    if (BiasedExp(x) >= 16383 + 14) return Infinity(false);
    {
        tBig<2> q;
        tRealBits r;
        if (BiasedExp(x) >= 16383 - 60 && QuickExp(Abs(Arg<2>(x)), q) && Round(Scale(Add(q, Recip(q)), -1), r))
            return r;
    }
    return Decide([&](auto n) {
        constexpr int N = decltype(n)::value;
        tBig<N> E = ExpBig(Abs(Arg<N>(x)));
        return Scale(Add(E, Recip(E)), -1);
    });
}

tRealBits Tanh(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsZero(x)) return x;
    bool neg = Negative(x);
    if (IsInf(x) || BiasedExp(x) >= 16383 + 6) return OneBits(neg);  // |x| >= 64: 1 - tanh below 2^-180
    {
        // e / (e + 2) with e = exp(2|x|) - 1 below 0.6, else (E - 1) / (E + 1)
        // with E = exp(2|x|).
        tBig<2> a2 = Scale(Abs(Arg<2>(x)), 1), one = One<2>(), q;
        tRealBits r;
        if (!Less(a2, 0.6)) {
            if (QuickExp(a2, q) && Round(Div(Sub(q, one), Add(q, one)), r)) return Flip(r, neg);
        } else if (QuickExpm1(x.Mant, BiasedExp(x) - 16383 - 62, q) &&
                   Round(Div(q, Add(q, FromU64<2>(2, 0))), r)) {
            return Flip(r, neg);
        }
    }
    // e / (e + 2) with e = exp(2|x|) - 1.
    return Flip(Decide([&](auto n) {
                    constexpr int N = decltype(n)::value;
                    tBig<N> e = Expm1(Scale(Abs(Arg<N>(x)), 1));
                    return Div(e, Add(e, FromU64<N>(2, 0)));
                }),
                neg);
}

tRealBits Ln(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsZero(x)) return Infinity(true);
    if (Negative(x)) return Indefinite();
    if (IsInf(x)) return x;
    if (CompareOne(x) == 0) return {0, 0};
    tBig<2> q;
    tRealBits r;
    if (QuickLn(x, q) && Round(q, r)) return r;
    return Decide([&](auto n) { return LnBig(Arg<decltype(n)::value>(x)); });
}

tRealBits Log10(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsZero(x)) return Infinity(true);
    if (Negative(x)) return Indefinite();
    if (IsInf(x)) return x;
    // The whole powers of ten that the format holds have whole logarithms.
    int eb = BiasedExp(x);
    if (eb >= 16383 && eb <= 16383 + 89) {
        int shift = 63 - (eb - 16383);  // fraction bits of the mantissa
        if (shift <= 0 || (x.Mant << (64 - shift)) == 0) {
            // x = x.Mant 2^-shift; a power of ten 10^j = 5^j 2^j needs j
            // trailing zero bits and 5^j in the rest.
            u128 v = shift >= 0 ? static_cast<u128>(x.Mant >> shift) : static_cast<u128>(x.Mant) << -shift;
            u128 p = 1;
            for (int j = 0; j <= 27; ++j, p *= 10)
                if (p == v) {
                    if (j == 0) return {0, 0};
                    int lz = std::countl_zero(static_cast<u64>(j));
                    return {static_cast<u64>(j) << lz, static_cast<uint16_t>(16383 + 63 - lz)};
                }
        }
    }
    tBig<2> q;
    tRealBits r;
    if (QuickLn(x, q) && Round(Mul(q, FromConstant<2>(kLn10Inv)), r)) return r;
    return Decide([&](auto n) {
        constexpr int N = decltype(n)::value;
        return Mul(LnBig(Arg<N>(x)), FromConstant<N>(kLn10Inv));
    });
}

// asinh(x) = ln(x + sqrt(x^2 + 1)): the quick logarithm takes it unless the
// result is small; the general kernel below 1/2 as
// ln1p(x + x^2 / (1 + sqrt(1 + x^2))).
tRealBits Asinh(tRealBits x) {
    if (IsNaN(x) || IsInf(x) || IsZero(x)) return IsNaN(x) ? Quiet(x) : x;
    bool neg = Negative(x);
    {
        tBig<2> a = Abs(Arg<2>(x)), one = One<2>(), q;
        tBig<2> v = Add(a, Sqrt(Add(Square(a), one)));
        tRealBits r;
        if (QuickLnBig(v, q) && Round(q, r)) return Flip(r, neg);
    }
    return Flip(Decide([&](auto n) {
                    constexpr int N = decltype(n)::value;
                    tBig<N> a = Abs(Arg<N>(x)), one = One<N>();
                    tBig<N> root = Sqrt(Add(Square(a), one));
                    if (Less(a, 0.5)) return Ln1p(Add(a, Div(Square(a), Add(one, root))));
                    return LnBig(Add(a, root));
                }),
                neg);
}

// acosh(x) = ln1p(t + sqrt(t (t + 2))) with t = x - 1.
tRealBits Acosh(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (Negative(x) || CompareOne(x) < 0) return Indefinite();
    if (IsInf(x)) return x;
    if (CompareOne(x) == 0) return {0, 0};
    {
        tBig<2> a = Arg<2>(x), one = One<2>(), q;
        tBig<2> t = Sub(a, one);
        tRealBits r;
        if (QuickLnBig(Add(a, Sqrt(Mul(t, Add(a, one)))), q) && Round(q, r)) return r;
    }
    return Decide([&](auto n) {
        constexpr int N = decltype(n)::value;
        tBig<N> a = Arg<N>(x), one = One<N>();
        tBig<N> t = Sub(a, one);
        if (Less(t, 0.5)) return Ln1p(Add(t, Sqrt(Mul(t, Add(t, FromU64<N>(2, 0))))));
        return LnBig(Add(a, Sqrt(Mul(t, Add(a, one)))));
    });
}

// atanh(x) = ln1p(2x / (1 - x)) / 2.
tRealBits Atanh(tRealBits x) {
    if (IsNaN(x)) return Quiet(x);
    if (IsZero(x)) return x;
    int c = CompareOne(x);
    bool neg = Negative(x);
    if (c > 0) return Indefinite();
    if (c == 0) return Infinity(neg);
    {
        // ln((1 + a) / (1 - a)) / 2; the quick logarithm declines a small result.
        tBig<2> a = Abs(Arg<2>(x)), one = One<2>(), q;
        tRealBits r;
        if (QuickLnBig(Div(Add(one, a), Sub(one, a)), q) && Round(Scale(q, -1), r)) return Flip(r, neg);
    }
    return Flip(Decide([&](auto n) {
                    constexpr int N = decltype(n)::value;
                    tBig<N> a = Abs(Arg<N>(x));
                    return Scale(Ln1p(Div(Scale(a, 1), Sub(One<N>(), a))), -1);
                }),
                neg);
}

}  // namespace realmath
