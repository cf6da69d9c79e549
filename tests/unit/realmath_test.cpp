// The math functions against their correctly rounded values, computed at
// high precision by realmath_cases.py and stored in realmath_cases.inc: hard
// cases (near rounding midpoints, tiny, near 1 and the domain edges, huge
// trigonometric arguments, overflow and underflow) and a random set. The
// expected bits are the same on every machine.
#include "platform/real.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "expression/operations.h"
#include "platform/realmath.h"
#include "tokenizer/const.h"

namespace {

struct tMathCase {
    const char* Name;
    uint64_t Mant;
    uint16_t SignExp;
    uint64_t WantMant;
    uint16_t WantSignExp;
};
#include "realmath_cases.inc"

std::string Hex(uint64_t mant, uint16_t signExp) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04X:%016llX", signExp, static_cast<unsigned long long>(mant));
    return buf;
}

// The function of the interpreter's table with that name.
uint8_t CodeOf(std::string_view name) {
    for (uint8_t code = fn::FirstMath; code <= fn::LastMath; ++code)
        if (kMathFunctions[code - fn::FirstMath].name == name) return code;
    ADD_FAILURE() << "no function " << name;
    return fn::FirstMath;
}

bool IsInfinity(uint64_t mant, uint16_t signExp) { return (signExp & 0x7FFF) == 0x7FFF && mant == 1ull << 63; }

// Every case through the table as the parser and compiled code call it: the
// correctly rounded bits, or the report of a result out of range.
template <std::size_t K>
void CheckCases(const tMathCase (&cases)[K]) {
    int wrong = 0;
    for (const tMathCase& c : cases) {
        tReal x = realmath::FromBits<tReal>({c.Mant, c.SignExp});
        tReal r = 0;
        tErrorCode err = MathFunction(CodeOf(c.Name), x, r);
        if (IsInfinity(c.WantMant, c.WantSignExp)) {
            EXPECT_EQ(err, err_BadValue) << c.Name << " " << Hex(c.Mant, c.SignExp);
            continue;
        }
        ASSERT_EQ(err, no_Error) << c.Name << " " << Hex(c.Mant, c.SignExp);
        tRealBits got = realmath::BitsOf(r);
        if (got.Mant != c.WantMant || got.SignExp != c.WantSignExp) {
            ++wrong;
            ADD_FAILURE() << c.Name << "(" << Hex(c.Mant, c.SignExp) << ") = " << Hex(got.Mant, got.SignExp)
                          << ", correctly rounded " << Hex(c.WantMant, c.WantSignExp);
            if (wrong >= 20) return;
        }
    }
}

TEST(RealMath, HardCasesAreCorrectlyRounded) { CheckCases(kHardCases); }
TEST(RealMath, RandomArgumentsAreCorrectlyRounded) { CheckCases(kRandomCases); }

// What lies outside the interpreter's domains: the signs of zeros, the
// infinities and not-a-number, as the C functions give them.
TEST(RealMath, SpecialValues) {
    using namespace realmath;
    const tRealBits zero{0, 0}, negZero{0, 0x8000}, one{1ull << 63, 0x3FFF}, inf{1ull << 63, 0x7FFF},
        negInf{1ull << 63, 0xFFFF}, nan{0xC000000000000000ull, 0x7FFF};
    struct tCase {
        tRealBits (*F)(tRealBits);
        tRealBits X, Want;
    };
    const tCase cases[] = {
        {Sin, negZero, negZero}, {Tan, negZero, negZero}, {Cos, negZero, one},    {Atan, negZero, negZero},
        {Asin, negZero, negZero}, {Sinh, negZero, negZero}, {Tanh, negZero, negZero}, {Cosh, negZero, one},
        {Asinh, negZero, negZero}, {Atanh, negZero, negZero}, {Exp, negZero, one}, {Exp, negInf, zero},
        {Exp, inf, inf},           {Ln, one, zero},          {Ln, zero, negInf},  {Log10, inf, inf},
        {Acosh, one, zero},        {Acos, one, zero},        {Tanh, inf, one},    {Cosh, negInf, inf},
        {Sinh, negInf, negInf},    {Atanh, {1ull << 63, 0xBFFF}, negInf},
    };
    for (const tCase& c : cases) {
        tRealBits r = c.F(c.X);
        EXPECT_EQ(Hex(r.Mant, r.SignExp), Hex(c.Want.Mant, c.Want.SignExp)) << Hex(c.X.Mant, c.X.SignExp);
    }
    for (auto f : {Sin, Cos, Tan, Asin, Acos, Atan, Sinh, Cosh, Tanh, Asinh, Acosh, Atanh, Exp, Ln, Log10}) {
        tRealBits r = f(nan);
        EXPECT_EQ(r.SignExp & 0x7FFF, 0x7FFF);
        EXPECT_NE(r.Mant << 1, 0u);
    }
    // Outside the domain: not a number.
    using tFn = tRealBits (*)(tRealBits);
    const std::pair<tFn, tRealBits> outside[] = {{Asin, {0x8000000000000001ull, 0x3FFF}},
                                                 {Ln, {1ull << 63, 0xBFFF}},
                                                 {Acosh, {0xFFFFFFFFFFFFFFFFull, 0x3FFE}},
                                                 {Sin, inf}};
    for (auto [f, x] : outside) {
        tRealBits r = f(x);
        EXPECT_TRUE((r.SignExp & 0x7FFF) == 0x7FFF && (r.Mant << 1) != 0) << Hex(x.Mant, x.SignExp);
    }
}

// log of the powers of ten the format holds is the whole exponent, exactly;
// sin and cos of one argument agree with the single functions.
TEST(RealMath, WholeLogarithmsAndSinCos) {
    tReal p = 1;
    for (int j = 0; j <= 27; ++j, p *= 10) {
        tReal r = 0;
        ASSERT_EQ(MathFunction(fn::Log, p, r), no_Error);
        EXPECT_TRUE(r == j) << j;
    }
    for (const tMathCase& c : kRandomCases) {
        if (std::string_view(c.Name) != "sin") continue;
        tRealBits s, co;
        realmath::SinCos({c.Mant, c.SignExp}, s, co);
        tRealBits cs = realmath::Cos({c.Mant, c.SignExp});
        EXPECT_EQ(Hex(s.Mant, s.SignExp), Hex(c.WantMant, c.WantSignExp));
        EXPECT_EQ(Hex(co.Mant, co.SignExp), Hex(cs.Mant, cs.SignExp));
    }
}

}  // namespace
