// The shared operations against the plain functions where they take a short
// cut: sin and cos of one argument come from one shared reduction and must be
// exactly what the single functions give, in either order and with other
// arguments in between; whole-number rounding ties go to the even neighbour.
#include "platform/real.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "expression/operations.h"
#include "platform/numconv.h"
#include "platform/realmath.h"
#include "tokenizer/const.h"

namespace {

constexpr uint8_t kSin = fn::Sin, kCos = fn::Cos;

// The same value, told apart by the sign of a zero (both not a number also counts).
bool SameBits(tReal a, tReal b) {
    return (a == b && std::signbit(a) == std::signbit(b)) || (std::isnan(a) && std::isnan(b));
}

tReal Call(uint8_t code, tReal x) {
    tReal r = 0;
    EXPECT_EQ(MathFunction(code, x, r), no_Error) << x;
    return r;
}

tReal PlainSin(tReal x) { return realmath::Apply(realmath::Sin, x); }
tReal PlainCos(tReal x) { return realmath::Apply(realmath::Cos, x); }

TEST(Operations, SinAndCosShareTheReductionButGiveThePlainValues) {
    const tReal args[] = {0.0L, -0.0L, 1e-4000L, 0.5L, 1.0L, 3.0L, 299999.0L, 1e6L, -7.25L,
                                1e18L, 123456789.125L, 1e300L, 1e4000L, 0.7853981633974483096L};
    for (tReal x : args) {
        EXPECT_TRUE(SameBits(Call(kSin, x), PlainSin(x))) << x;
        EXPECT_TRUE(SameBits(Call(kCos, x), PlainCos(x))) << x;
        EXPECT_TRUE(SameBits(Call(kCos, x + 1), PlainCos(x + 1))) << x;
        EXPECT_TRUE(SameBits(Call(kSin, x + 1), PlainSin(x + 1))) << x;
        EXPECT_TRUE(SameBits(Call(kSin, x), PlainSin(x))) << x;  // back to an earlier argument
    }
}

TEST(Operations, WholeNumberRoundingTiesGoToEven) {
    struct Case {
        tReal v;
        int32_t want;
    };
    for (const Case& c : {Case{0.5L, 0}, Case{1.5L, 2}, Case{2.5L, 2}, Case{-0.5L, 0}, Case{-1.5L, -2},
                          Case{2147483647.0L, 2147483647}, Case{2147483646.5L, 2147483646},
                          Case{-2147483648.0L, -2147483647 - 1}, Case{-2147483648.5L, -2147483647 - 1},
                          Case{1.4999999999999999999L, 1}}) {
        int32_t got = 7;
        ASSERT_TRUE(RoundToInt32(c.v, got)) << c.v;
        EXPECT_EQ(got, c.want) << c.v;
    }
    int32_t out;
    for (tReal v : {tReal(2147483647.5L), tReal(-2147483648.5000001L), tReal(1e20L), static_cast<tReal>(NAN)})
        EXPECT_FALSE(RoundToInt32(v, out)) << v;
}

}  // namespace
