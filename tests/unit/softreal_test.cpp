// The software extended real against exact rational arithmetic on a table of
// edge values (ties, subnormals, the largest and smallest values, signed
// zeros, values near 2^63), and, where long double is the x87 format, against
// the hardware bit for bit on millions of random operands.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/softreal.h"

namespace {

using u128 = unsigned __int128;

// Sign and exponent word first, then the mantissa, so 1 prints as 3fff:8000000000000000.
std::string Hex(tSoftReal v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04x:%016llx", v.SignExp, static_cast<unsigned long long>(v.Mant));
    return buf;
}

// Compares encodings, not values: +0 and -0 differ here, and a NaN matches itself when its bits
// agree. The == operator answers the other way in both cases.
bool SameBits(tSoftReal a, tSoftReal b) { return a.Mant == b.Mant && a.SignExp == b.SignExp; }

// A nonnegative integer of any size, only what the oracle needs.
struct tBig {
    std::vector<uint32_t> Limb;  // least significant first, no leading zeros

    // Zero leaves Limb empty, and the other methods treat the empty vector as zero.
    explicit tBig(u128 v = 0) {
        for (; v; v >>= 32) Limb.push_back(static_cast<uint32_t>(v));
    }
    // Has to run after any step that may leave a zero top limb: Bits counts from the top limb, and
    // Cmp takes the longer vector for the larger number.
    void Trim() {
        while (!Limb.empty() && Limb.back() == 0) Limb.pop_back();
    }
    // Number of significant bits, 0 for zero. For 2^32 the limbs are {0, 1}, which gives 32 + 32 -
    // 31 = 33. A zero top limb would make __builtin_clz undefined.
    int Bits() const { return Limb.empty() ? 0 : 32 * int(Limb.size() - 1) + 32 - __builtin_clz(Limb.back()); }
    // Needs n >= 0. The extra limb takes the bits pushed out of the top one, and Trim drops it
    // again if it stayed zero.
    tBig Shl(int n) const {
        tBig r;
        r.Limb.assign(Limb.size() + n / 32 + 1, 0);
        for (size_t i = 0; i < Limb.size(); ++i) {
            // Widened to 64 bits so that the bits leaving this limb land in the upper half, which
            // goes to the next limb up.
            uint64_t v = uint64_t(Limb[i]) << (n % 32);
            r.Limb[i + n / 32] |= static_cast<uint32_t>(v);
            r.Limb[i + n / 32 + 1] |= static_cast<uint32_t>(v >> 32);
        }
        r.Trim();
        return r;
    }
    friend int Cmp(const tBig& a, const tBig& b) {
        if (a.Limb.size() != b.Limb.size()) return a.Limb.size() < b.Limb.size() ? -1 : 1;
        for (size_t i = a.Limb.size(); i-- > 0;)
            if (a.Limb[i] != b.Limb[i]) return a.Limb[i] < b.Limb[i] ? -1 : 1;
        return 0;
    }
    friend tBig operator+(const tBig& a, const tBig& b) {
        tBig r;
        uint64_t carry = 0;
        // Goes on past both numbers while a carry is left: 0xFFFFFFFF + 1 gives the limbs {0, 1}.
        for (size_t i = 0; i < std::max(a.Limb.size(), b.Limb.size()) || carry; ++i) {
            uint64_t s = carry + (i < a.Limb.size() ? a.Limb[i] : 0) + (i < b.Limb.size() ? b.Limb[i] : 0);
            r.Limb.push_back(static_cast<uint32_t>(s));
            carry = s >> 32;
        }
        r.Trim();
        return r;
    }
    friend tBig operator-(const tBig& a, const tBig& b) {  // a >= b
        tBig r = a;
        int64_t borrow = 0;
        // A borrow left after the top limb would be lost, hence the condition a >= b. Exact
        // compares the two numbers before it subtracts.
        for (size_t i = 0; i < r.Limb.size(); ++i) {
            int64_t s = int64_t(r.Limb[i]) - borrow - (i < b.Limb.size() ? b.Limb[i] : 0);
            // A negative difference takes 2^32 from the next limb: 0 - 1 stores 0xFFFFFFFF and
            // borrows 1.
            borrow = s < 0;
            r.Limb[i] = static_cast<uint32_t>(s + (borrow << 32));
        }
        r.Trim();
        return r;
    }
    // Quotient by d, the remainder in rem.
    tBig Div(uint64_t d, uint64_t& rem) const {
        tBig q;
        q.Limb.assign(Limb.size(), 0);
        // Long division, one limb at a time from the top. The running remainder is below d, so
        // with the next limb attached it needs up to 96 bits, and each quotient digit still fits
        // in 32. d must not be 0.
        u128 r = 0;
        for (size_t i = Limb.size(); i-- > 0;) {
            r = (r << 32) | Limb[i];
            q.Limb[i] = static_cast<uint32_t>(r / d);
            r %= d;
        }
        q.Trim();
        rem = static_cast<uint64_t>(r);
        return q;
    }
    // Positions above the top limb read as 0.
    bool Bit(int i) const { return i / 32 < int(Limb.size()) && ((Limb[i / 32] >> (i % 32)) & 1); }
    // Higher limbs are ignored. RoundExact chooses its quantum so that the quotient it passes here
    // is below 2^64.
    uint64_t Low64() const {
        uint64_t v = 0;
        for (size_t i = 0; i < Limb.size() && i < 2; ++i) v |= uint64_t(Limb[i]) << (32 * i);
        return v;
    }
    tBig LowBits(int n) const {  // this mod 2^n
        tBig r = *this;
        if (int(r.Limb.size()) > (n + 31) / 32) r.Limb.resize((n + 31) / 32);
        // For n = 40 two limbs remain and the upper one is masked with 0xFF. When n is a multiple
        // of 32 the mask would be 0 and wipe a limb that belongs to the result, so that case is
        // skipped.
        if (n % 32 && int(r.Limb.size()) == (n + 31) / 32) r.Limb.back() &= (1u << (n % 32)) - 1;
        r.Trim();
        return r;
    }
    // Collects each result limb bit by bit. A shift by Bits() or more gives zero.
    tBig Shr(int n) const {
        tBig r;
        for (int i = n; i < Bits(); i += 32) {
            uint32_t v = 0;
            for (int k = 0; k < 32 && i + k < Bits(); ++k) v |= uint32_t(Bit(i + k)) << k;
            r.Limb.push_back(v);
        }
        r.Trim();
        return r;
    }
};

// The exact value n / d * 2^e (n nonzero) rounded to nearest-even into the
// 80-bit format, computed without the type under test.
tSoftReal RoundExact(bool sign, const tBig& n, uint64_t d, int e) {
    // 2^t <= n / d * 2^e < 2^(t+1)
    int t = e + n.Bits() - (64 - __builtin_clzll(d));
    {
        // The bit lengths alone leave t either right or one too high, so one comparison of n with
        // d * 2^k settles it. For 1/3, k = 1 - 2 = -1; 1 shifted left by 1 is 2, less than 3, so t
        // becomes -2, and 1/4 <= 1/3 < 1/2.
        int k = n.Bits() - (64 - __builtin_clzll(d));
        bool below = k >= 0 ? Cmp(n, tBig(d).Shl(k)) < 0 : Cmp(n.Shl(-k), tBig(d)) < 0;
        if (below) --t;
    }
    // Exponent of the last mantissa bit in the result. Normal values keep 64 bits below 2^(t+1).
    // The lower bound stops it at -16445, so smaller values lose low bits and become subnormal.
    int quantum = std::max(t, 1 - 16383) - 63;
    int s = e - quantum;
    tBig m;
    int above;  // the rest against half a quantum: -1, 0, 1
    bool exact;
    // The value in units of the quantum is n * 2^s / d, so the division remainder alone decides
    // the rounding.
    if (s >= 0) {
        uint64_t r;
        m = n.Shl(s).Div(d, r);
        // Doubling r can exceed 64 bits when d is near 2^64.
        u128 twice = u128(r) * 2;
        above = twice < d ? -1 : (twice == d ? 0 : 1);
        exact = r == 0;
    } else {
        // Here the quantum is coarser than 2^e. The discarded part is made of the low -s bits of q
        // plus the fraction r / d.
        uint64_t r;
        tBig q = n.Div(d, r);
        m = q.Shr(-s);
        tBig rest = q.LowBits(-s), half = tBig(1).Shl(-s - 1);
        int c = Cmp(rest, half);
        // r / d is less than one unit of q, so it cannot lift a rest below half up to half. It
        // matters when the rest is exactly half: any remainder then puts the value above the tie.
        above = c != 0 ? c : (r ? 1 : 0);
        exact = rest.Bits() == 0 && r == 0;
    }
    uint64_t mant = m.Low64();
    // A tie rounds up only from an odd mantissa, which leaves the even neighbour.
    if (!exact && (above > 0 || (above == 0 && (mant & 1)))) {
        // A mantissa of all ones wraps to 0 when rounded up. The value is then the next power of
        // two: the top bit alone, with the exponent one higher.
        if (++mant == 0) {
            mant = 1ull << 63;
            ++quantum;
        }
    }
    // Tested after rounding, because the carry above can push a value just under the limit into
    // infinity.
    if (quantum + 63 > 16383) return tSoftReal::FromBits(1ull << 63, sign ? 0xFFFF : 0x7FFF);
    // The format stores its leading bit, so a clear bit 63 means subnormal and exponent field 0. A
    // subnormal rounded up to 2^63 gets -16445 + 63 + 16383 = 1, the smallest normal.
    int biased = (mant >> 63) ? quantum + 63 + 16383 : 0;
    return tSoftReal::FromBits(mant, static_cast<uint16_t>((sign ? 0x8000 : 0) | biased));
}

// A finite operand taken apart into whole numbers, so that the oracle can work without rounding.
struct tParts {
    bool Sign;
    uint64_t Mant;
    int Exp;  // value = Mant * 2^Exp
};
// Exponent field 0 has the same scale as field 1. Without that substitution subnormals would come
// out at half their value.
tParts Parts(tSoftReal v) { return {v.Sign(), v.Mant, (v.Exp() ? v.Exp() : 1) - 16383 - 63}; }

enum class tOp { Add, Sub, Mul, Div };

// The oracle for finite nonzero operands; false where the result is an
// exact zero (its sign is checked separately).
bool Exact(tOp op, tSoftReal a, tSoftReal b, tSoftReal& out) {
    tParts x = Parts(a), y = Parts(b);
    // From here on a subtraction is an addition with the second sign flipped.
    if (op == tOp::Sub) y.Sign = !y.Sign;
    if (op == tOp::Mul) {
        // Two 64-bit mantissas multiply into at most 128 bits, so the product is exact before
        // RoundExact sees it.
        out = RoundExact(x.Sign != y.Sign, tBig(u128(x.Mant) * y.Mant), 1, x.Exp + y.Exp);
        return true;
    }
    if (op == tOp::Div) {
        out = RoundExact(x.Sign != y.Sign, tBig(x.Mant), y.Mant, x.Exp - y.Exp);
        return true;
    }
    // Both operands are shifted left to the smaller exponent, so no bit is lost. Between the
    // largest and smallest exponents this is a shift of 32765 bits, which is why the sum needs
    // tBig.
    int e = std::min(x.Exp, y.Exp);
    tBig mx = tBig(x.Mant).Shl(x.Exp - e), my = tBig(y.Mant).Shl(y.Exp - e);
    if (x.Sign == y.Sign) {
        out = RoundExact(x.Sign, mx + my, 1, e);
        return true;
    }
    int c = Cmp(mx, my);
    if (c == 0) return false;
    // The smaller magnitude is taken from the larger, as operator- requires, and the result has
    // the larger one's sign.
    out = c > 0 ? RoundExact(x.Sign, mx - my, 1, e) : RoundExact(y.Sign, my - mx, 1, e);
    return true;
}

tSoftReal Apply(tOp op, tSoftReal a, tSoftReal b) {
    switch (op) {
        case tOp::Add: return a + b;
        case tOp::Sub: return a - b;
        case tOp::Mul: return a * b;
        case tOp::Div: return a / b;
    }
    return {};
}

// Takes the sign and exponent word first, the reverse of FromBits, so table entries read in the
// order Hex prints.
tSoftReal Bits(uint16_t se, uint64_t m) { return tSoftReal::FromBits(m, se); }

// Finite values where rounding is decided: the ends of the range, the
// subnormals, whole numbers near 2^63 and 2^64, mantissas one unit from a
// power of two and with the half bit patterns that make ties.
std::vector<tSoftReal> EdgeValues() {
    const uint64_t top = 1ull << 63;
    std::vector<tSoftReal> v = {
        Bits(0x0000, 1),                      // smallest subnormal
        Bits(0x0000, 3),
        Bits(0x0000, top - 1),                // largest subnormal
        Bits(0x0001, top),                    // smallest normal
        Bits(0x0001, top + 1),
        Bits(0x7FFE, ~0ull),                  // largest finite
        Bits(0x7FFE, top),
        Bits(0x3FFF, top),                    // 1
        Bits(0x3FFF, top + 1),                // 1 + one unit
        Bits(0x3FFF, ~0ull),                  // 2 - one unit
        Bits(0x3FFE, ~0ull),                  // 1 - half a unit of 1
        Bits(0x3FFF, top | 1ull << 62),       // 1.5
        Bits(0x3FFF, 0xAAAAAAAAAAAAAAABull),  // 4/3
        Bits(0x3FFF, 0xC000000000000001ull),
        Bits(0x403E, top),                    // 2^63
        Bits(0x403E, ~0ull),                  // 2^64 - 1
        Bits(0x403D, ~0ull),                  // 2^63 - 1/2
        Bits(0x403E, top + 1),                // 2^63 + 1
        Bits(0x403F, top),                    // 2^64
        Bits(0x3FBF, top),                    // 2^-64: half a unit of 1
        Bits(0x3FC0, top),                    // 2^-63: one unit of 1
        Bits(0x3FBF, top + 1),
        Bits(0x4002, 0xA000000000000000ull),  // 10
        Bits(0x3FFB, 0xCCCCCCCCCCCCCCCDull),  // 0.1
        Bits(0x3FFD, 0x9999999999999999ull),
        Bits(0x0041, top),                    // where products become subnormal
        Bits(0x3F80, 0xFFFFFFFF00000000ull),
    };
    // Fixed before the loop, since v grows while the negated copies are added.
    size_t n = v.size();
    for (size_t i = 0; i < n; ++i) v.push_back(-v[i]);
    return v;
}

TEST(SoftReal, OperationsAreTheExactResultRoundedToNearestEven) {
    const std::vector<tSoftReal> values = EdgeValues();
    int checked = 0;
    for (tOp op : {tOp::Add, tOp::Sub, tOp::Mul, tOp::Div})
        for (tSoftReal a : values)
            for (tSoftReal b : values) {
                tSoftReal got = Apply(op, a, b), want;
                if (Exact(op, a, b, want)) {
                    ASSERT_TRUE(SameBits(got, want)) << int(op) << " " << Hex(a) << " " << Hex(b) << ": "
                                                     << Hex(got) << " want " << Hex(want);
                } else {
                    // Reached for sums and differences only, because Exact returns true for
                    // products and quotients.
                    ASSERT_TRUE(SameBits(got, tSoftReal::FromBits(0, 0))) << Hex(a) << " " << Hex(b);  // x - x = +0
                }
                ++checked;
            }
    // The 27 table values and their negatives make 4 * 54 * 54 = 11664 cases. The bound notices a
    // table that has shrunk.
    EXPECT_GT(checked, 10000);
}

TEST(SoftReal, ZerosInfinitiesAndInvalidOperations) {
    const tSoftReal pz = 0.0, nz = -0.0, one = 1, inf = Bits(0x7FFF, 1ull << 63);
    // Expected results are given as bits, so the sign of a zero and the exact NaN pattern count
    // too. In the last row 3 halved is 1.5 units, a tie between 1 and 2 that goes to the even 2.
    struct {
        tSoftReal got;
        uint16_t se;
        uint64_t mant;
    } cases[] = {
        {pz + nz, 0x0000, 0},        {nz + nz, 0x8000, 0},         {one - one, 0x0000, 0},
        {nz * one, 0x8000, 0},       {one / nz, 0xFFFF, 1ull << 63}, {-one / inf, 0x8000, 0},
        {inf - inf, 0xFFFF, 0xC000000000000000ull}, {pz * inf, 0xFFFF, 0xC000000000000000ull},
        {pz / pz, 0xFFFF, 0xC000000000000000ull},   {tSoftReal::Sqrt(-one), 0xFFFF, 0xC000000000000000ull},
        {tSoftReal::Sqrt(nz), 0x8000, 0},
        // Overflow goes to infinity; the smallest subnormal halved is a tie with 0.
        {Bits(0x7FFE, ~0ull) * tSoftReal(2), 0x7FFF, 1ull << 63},
        {Bits(0x0000, 1) / tSoftReal(2), 0x0000, 0},
        {Bits(0x0000, 3) / tSoftReal(2), 0x0000, 2},
    };
    for (const auto& c : cases) EXPECT_TRUE(SameBits(c.got, Bits(c.se, c.mant))) << Hex(c.got);
    EXPECT_TRUE(pz == nz);
    EXPECT_FALSE(pz < nz);
    tSoftReal nan = pz / pz;
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_FALSE(nan < one || nan > one || nan <= one || nan >= one);
    // The last comparison crosses the border between the largest subnormal and the smallest
    // normal, where the exponent field changes.
    EXPECT_TRUE(Bits(0x0000, 1) > pz && -Bits(0x0000, 1) < nz && Bits(0x0001, 1ull << 63) > Bits(0x0000, ~0ull >> 1));
}

TEST(SoftReal, WholeNumbersAndIntegerConversions) {
    struct {
        double x;
        // rint sends ties to the even neighbour and round sends them away from zero: 2.5 gives 2
        // and 3. Results written as -0.0 must keep the sign, because SameBits tells the zeros
        // apart. The long value is 2^51 + 1.5, where a double can still hold a half.
        double rint, trunc, floor, ceil, round;
    } cases[] = {
        {0.5, 0, 0, 0, 1, 1},          {1.5, 2, 1, 1, 2, 2},       {2.5, 2, 2, 2, 3, 3},
        {-2.5, -2, -2, -3, -2, -3},    {-0.5, -0.0, -0.0, -1, -0.0, -1}, {2.4999, 2, 2, 2, 3, 2},
        {1e-300, 0, 0, 0, 1, 0},       {-1e-300, -0.0, -0.0, -1, -0.0, -0.0},
        {2251799813685249.5, 2251799813685250, 2251799813685249, 2251799813685249, 2251799813685250,
         2251799813685250},
        {1e30, 1e30, 1e30, 1e30, 1e30, 1e30},
    };
    using R = tSoftReal::tRound;
    for (const auto& c : cases) {
        tSoftReal x = c.x;
        EXPECT_TRUE(SameBits(tSoftReal::RoundIntegral(x, R::NearestEven), c.rint)) << c.x;
        EXPECT_TRUE(SameBits(tSoftReal::RoundIntegral(x, R::Zero), c.trunc)) << c.x;
        EXPECT_TRUE(SameBits(tSoftReal::RoundIntegral(x, R::Down), c.floor)) << c.x;
        EXPECT_TRUE(SameBits(tSoftReal::RoundIntegral(x, R::Up), c.ceil)) << c.x;
        EXPECT_TRUE(SameBits(tSoftReal::RoundIntegral(x, R::NearestAway), c.round)) << c.x;
    }
    // 2^63 - 1/2 is a tie between 2^63 - 1 and 2^63.
    EXPECT_TRUE(SameBits(rint(Bits(0x403D, ~0ull)), Bits(0x403E, 1ull << 63)));
    // Both ends of the 64-bit range are included, and -2^62 - 1, which has more significant bits
    // than a double can hold.
    for (long long v : {0ll, 1ll, -1ll, 1ll << 62, -(1ll << 62) - 1, 0x7FFFFFFFFFFFFFFFll, -0x7FFFFFFFFFFFFFFFll - 1})
        EXPECT_EQ(tSoftReal(v).ToInt64(), v);
    EXPECT_EQ(tSoftReal(~0ull).ToInt64(), static_cast<long long>(1ull << 63));  // out of range
    EXPECT_EQ(static_cast<int>(tSoftReal(-7.9)), -7);
    EXPECT_EQ(tSoftReal(0.1).ToDouble(), 0.1);
    // The quotient is rounded first to 64 bits and then to 53, and must still equal the quotient
    // rounded once.
    EXPECT_EQ((tSoftReal(1) / tSoftReal(3)).ToDouble(), 1.0 / 3);
    EXPECT_EQ(Bits(0x0000, 1).ToDouble(), 0.0);  // below the double range
    // The exponent field stands for -1022 - 52 = -1074, the smallest double above zero.
    EXPECT_EQ(Bits(0x3C01 - 52, 1ull << 63).ToDouble(), 0x1p-1074);
}

#if LDBL_MANT_DIG == 64
tSoftReal Soft(long double v) { return tSoftReal::FromHardware(v); }

// Random operands: mostly normal numbers whose exponents are close (so that
// sums cancel and round), with runs of equal bits in the mantissa (so that
// ties occur), some across the whole range and into the subnormals, and a
// few special values.
struct tOperands {
    // The fixed seed gives the same operands on every run, so a failure can be repeated.
    std::mt19937_64 Rng{20261225};

    uint64_t Mantissa() {
        uint64_t m = Rng();
        switch (Rng() % 4) {
            case 0: m &= ~0ull << (Rng() % 64); break;  // trailing zeros
            case 1: m |= ~0ull >> (Rng() % 64); break;  // trailing ones
            default: break;
        }
        // Normal numbers need the stored leading bit set. The subnormal case in Next shifts it out
        // of that place again.
        return m | (1ull << 63);
    }
    tSoftReal Next(int baseExp) {
        // Out of 100 draws, on average 2 are specials, 6 subnormals, 12 have an exponent from the
        // whole range, and 80 lie from 70 below to 69 above baseExp.
        uint64_t kind = Rng() % 100;
        uint16_t sign = (Rng() & 1) ? 0x8000 : 0;
        if (kind < 2) {
            const tSoftReal specials[] = {Bits(0, 0), Bits(0x7FFF, 1ull << 63), Bits(0x7FFE, ~0ull), Bits(0, 1),
                                          Bits(0x7FFF, 0xC000000000000000ull)};
            tSoftReal s = specials[Rng() % 5];
            return Bits(static_cast<uint16_t>(s.SignExp | sign), s.Mant);
        }
        // A shift of 1 to 63 clears bit 63 but leaves the mantissa nonzero, so this is a subnormal
        // and not a zero.
        if (kind < 8) return Bits(sign, Mantissa() >> (1 + Rng() % 63));  // subnormal
        int e = kind < 20 ? int(Rng() % 0x7FFF) : baseExp + int(Rng() % 140) - 70;
        // Fields 0 and 0x7FFF are kept out, as they mark zeros and subnormals, and infinities and
        // NaNs.
        e = std::clamp(e, 1, 0x7FFE);
        return Bits(static_cast<uint16_t>(sign | e), Mantissa());
    }
};

// Compares through the soft encoding, so NaN results can match and padding bytes in a long double
// play no part.
bool SameResult(tSoftReal soft, long double hard) {
    tSoftReal h = Soft(hard);
    return SameBits(soft, h);
}

TEST(SoftReal, MatchesTheHardwareOnRandomOperands) {
    tOperands gen;
    const int kPairs = 2000000;
    int failures = 0;
    for (int i = 0; i < kPairs && failures < 10; ++i) {
        // A third of the pairs lie around a random exponent, a third around 1, and a third near
        // the bottom of the range, where results become subnormal.
        int base = (i % 3 == 0) ? int(gen.Rng() % 0x7FFF) : (i % 3 == 1 ? 0x3FFF : 0x20 + int(gen.Rng() % 64));
        tSoftReal a = gen.Next(base), b = gen.Next(base);
        // volatile keeps the compiler from working out the hardware results itself or reusing
        // them.
        volatile long double ha = a.ToHardware(), hb = b.ToHardware();
        struct {
            const char* what;
            tSoftReal soft;
            long double hard;
        } results[] = {
            {"+", a + b, ha + hb},
            {"-", a - b, ha - hb},
            {"*", a * b, ha * hb},
            {"/", a / b, ha / hb},
            {"sqrt", sqrt(a), sqrtl(ha)},
            {"rint", rint(a), rintl(ha)},
            {"floor", floor(b), floorl(hb)},
            {"round", round(a), roundl(ha)},
            {"trunc", trunc(b), truncl(hb)},
            {"ceil", ceil(a), ceill(ha)},
        };
        for (const auto& r : results)
            if (!SameResult(r.soft, r.hard)) {
                ++failures;
                ADD_FAILURE() << r.what << " " << Hex(a) << " " << Hex(b) << ": " << Hex(r.soft) << " hardware "
                              << Hex(Soft(r.hard));
            }
        bool lt = ha < hb, eq = ha == hb, gt = ha > hb;
        // With a NaN operand lt, eq and gt are all false, so <= has to be false as well.
        if ((a < b) != lt || (a == b) != eq || (a > b) != gt || (a <= b) != (lt || eq)) {
            ++failures;
            ADD_FAILURE() << "compare " << Hex(a) << " " << Hex(b);
        }
        // Limited to magnitudes below 2^63, because C++ leaves the conversion of larger values
        // undefined.
        if (a.IsFinite() && std::fabs(ha) < 0x1p63L && a.ToInt64() != static_cast<long long>(ha)) {
            ++failures;
            ADD_FAILURE() << "to integer " << Hex(a);
        }
        long long k = static_cast<long long>(gen.Rng());
        // Random bits reach subnormal and infinite doubles too. NaN patterns are left out of the
        // comparison below.
        double d = std::bit_cast<double>(gen.Rng());
        // Doubles are compared as bits, so a zero with the wrong sign counts as a failure.
        if (!SameResult(tSoftReal(k), static_cast<long double>(k)) ||
            (!std::isnan(d) && !SameResult(tSoftReal(d), static_cast<long double>(d))) ||
            (a.IsFinite() && std::bit_cast<uint64_t>(a.ToDouble()) != std::bit_cast<uint64_t>(static_cast<double>(ha)))) {
            ++failures;
            ADD_FAILURE() << "conversion " << k << " " << d << " " << Hex(a);
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(SoftReal, EdgeTableAgreesWithTheHardware) {
    const std::vector<tSoftReal> values = EdgeValues();
    for (tSoftReal a : values) {
        EXPECT_TRUE(SameResult(sqrt(a), sqrtl(a.ToHardware()))) << Hex(a);
        for (tSoftReal b : values) {
            long double ha = a.ToHardware(), hb = b.ToHardware();
            // Subtraction needs no check of its own here, since the table also holds the negative
            // of each value.
            EXPECT_TRUE(SameResult(a / b, ha / hb) && SameResult(a * b, ha * hb) && SameResult(a + b, ha + hb))
                << Hex(a) << " " << Hex(b);
        }
    }
}
#endif

}  // namespace
