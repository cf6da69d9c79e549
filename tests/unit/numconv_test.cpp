// Number conversion: number words and typed numbers to 80-bit reals, the
// rounding to whole numbers, and PRINT's number text for awkward values.
#include "platform/numconv.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Reference conversion of a plain decimal text (no locale is set in tests).
long double Ref(const std::string& s) { return std::strtold(s.c_str(), nullptr); }

TEST(StrToFloat, AcceptsWholeDecimalWords) {
    const struct {
        const char* word;
        long double want;
    } cases[] = {
        {"0", 0.0L},       {"10", 10.0L},         {"1.5", 1.5L},
        {".25", 0.25L},    {"1.", 1.0L},          {"1E5", 1e5L},
        {"1E3", 1000.0L},  {"2.5E2", 250.0L},     {"007", 7.0L},
        {"0E99999", 0.0L}, {"18446744073709551615", 18446744073709551615.0L},
        {"1E4932", 1e4932L}, {".00001", 1e-5L},
    };
    for (const auto& c : cases) {
        long double v = -1;
        EXPECT_TRUE(StrToFloat(c.word, v)) << c.word;
        EXPECT_EQ(v, c.want) << c.word;
    }
}

TEST(StrToFloat, RejectsWordsThatDoNotConvertCompletely) {
    // Words strtold would take (hex, inf, nan, signs, blanks) must not pass.
    for (const char* word : {"", ".", "1E", "1A", "10PRINT", "1.2.3", "E5", "1E+5", "-1",
                             "+1", " 1", "1 ", "0X1F", "INF", "NAN", "1E5.5", "..5",
                             "1E99999", "99999999999E99999"}) {
        long double v = 7;
        EXPECT_FALSE(StrToFloat(word, v)) << word;
    }
}

// The fast path and the slow path both round correctly: compare with the
// C library on random mantissas and exponents around the fast path's edges.
TEST(StrToFloat, RoundsLikeTheCLibrary) {
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        std::string digits = std::to_string(rng() >> (rng() % 64));
        if (rng() % 3 == 0) digits += std::to_string(rng());
        size_t point = rng() % (digits.size() + 1);
        std::string word = digits.substr(0, point) + "." + digits.substr(point);
        if (rng() % 2) word += "E" + std::to_string(rng() % 60);
        long double v = 0;
        ASSERT_TRUE(StrToFloat(word, v)) << word;
        ASSERT_EQ(v, Ref(word)) << word;
    }
}

}  // namespace
