// Number conversion: number words and typed numbers to 80-bit reals, the
// rounding to whole numbers, and PRINT's number text for awkward values.
#include "platform/real.h"
#include "platform/numconv.h"

#include <gtest/gtest.h>
#include <vector>

#include <limits>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>

namespace {

// Reference conversion of a plain decimal text (no locale is set in tests).
tReal Ref(const std::string& s) { return std::strtold(s.c_str(), nullptr); }

TEST(StrToFloat, AcceptsWholeDecimalWords) {
    const struct {
        const char* word;
        tReal want;
    } cases[] = {
        {"0", 0.0L},       {"10", 10.0L},         {"1.5", 1.5L},
        {".25", 0.25L},    {"1.", 1.0L},          {"1E5", 1e5L},
        {"1E3", 1000.0L},  {"2.5E2", 250.0L},     {"007", 7.0L},
        {"0E99999", 0.0L}, {"18446744073709551615", 18446744073709551615.0L},
        {"1E4932", 1e4932L}, {".00001", 1e-5L},
    };
    for (const auto& c : cases) {
        tReal v = -1;
        EXPECT_TRUE(StrToFloat(c.word, v)) << c.word;
        EXPECT_EQ(v, c.want) << c.word;
    }
}

TEST(StrToFloat, RejectsWordsThatDoNotConvertCompletely) {
    // Words strtold would take (hex, inf, nan, signs, blanks) must not pass.
    for (const char* word : {"", ".", "1E", "1A", "10PRINT", "1.2.3", "E5", "1E+5", "-1",
                             "+1", " 1", "1 ", "0X1F", "INF", "NAN", "1E5.5", "..5",
                             "1E99999", "99999999999E99999"}) {
        tReal v = 7;
        EXPECT_FALSE(StrToFloat(word, v)) << word;
    }
}

// The shape alone: a word beyond the range of numbers is still a number word.
TEST(IsNumberWord, ShapeWithoutRange) {
    for (const char* word : {"1", ".5", "1.", "1E5", "1E99999", "99999999999E99999", "1.5E5000"})
        EXPECT_TRUE(IsNumberWord(word)) << word;
    for (const char* word : {"", ".", "1E", "1A", "1.2.3", "E5", "1E+5", "-1", "INF", "1E5.5", "0X1F"})
        EXPECT_FALSE(IsNumberWord(word)) << word;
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
        tReal v = 0;
        ASSERT_TRUE(StrToFloat(word, v)) << word;
        ASSERT_EQ(v, Ref(word)) << word;
    }
}

// Numbers a hair off the halfway point between two neighbours round to the
// nearer one, and the halfway point itself to the even one, even where a
// wider format would first round them onto the halfway point.
TEST(StrToFloat, DecidesHalfwayCasesExactly) {
    // The neighbours of 0.3 (odd and even mantissa) and of 2^64.
    const std::string lo = "0.29999999999999999998373696741271743348988820798695087432861328125";
    const std::string hi = "0.3000000000000000000108420217248550443400745280086994171142578125";
    const std::string mid = "0.299999999999999999997289494568786238914981367997825145721435546875";
    const struct {
        std::string text, same_as;
    } cases[] = {
        {mid, hi},
        {"0.299999999999999999997289494568786238914981366997825145721435546875", lo},
        {"0.299999999999999999997289494568786238914981368997825145721435546875", hi},
        {"18446744073709551617", "18446744073709551616"},
        {"18446744073709551617.000000000000000000000000000000000001", "18446744073709551618"},
        {"18446744073709551618.999999999999999999999999999999999999", "18446744073709551618"},
        {"18446744073709551619", "18446744073709551620"},
    };
    for (const auto& c : cases) {
        tReal got = 0, want = 0;
        ASSERT_TRUE(StrToFloat(c.text, got) && StrToFloat(c.same_as, want)) << c.text;
        EXPECT_EQ(got, want) << c.text;
    }
    tReal a = 0, b = 0;
    ASSERT_TRUE(StrToFloat(lo, a) && StrToFloat(hi, b));
    EXPECT_EQ(std::nextafter(a, tReal(1)), b);
}

TEST(TextToNumber, ConvertsTypedNumbersOrNamesTheFirstBadPosition) {
    const struct {
        const char* text;
        int32_t pos;
        tReal want;
    } cases[] = {
        {"12.5", 0, 12.5L},   {"  -3", 0, -3.0L},     {"+.5", 0, 0.5L},     {"1e3", 0, 1000.0L},
        {"1E+3", 0, 1000.0L}, {"2.5E-2", 0, 0.025L},  {"5.", 0, 5.0L},      {"-0", 0, 0.0L},
        {"", 1, 0},           {"abc", 1, 0},          {"12a", 3, 0},        {"1E", 3, 0},
        {"1E+", 4, 0},        {"-", 2, 0},            {".", 2, 0},          {"1.2.3", 4, 0},
        {"1 ", 2, 0},         {"   ", 4, 0},          {"0x10", 2, 0},       {"inf", 1, 0},
        {"1,5", 2, 0},
    };
    for (const auto& c : cases) {
        tReal v = 99;
        EXPECT_EQ(TextToNumber(c.text, v), c.pos) << c.text;
        if (c.pos == 0) {
            EXPECT_EQ(v, c.want) << c.text;
        }
    }
    tReal v = 0;
    EXPECT_NE(TextToNumber("1E99999", v), 0);
    EXPECT_EQ(TextToNumber("0.1", v), 0);
    EXPECT_EQ(v, Ref("0.1"));
}

TEST(RoundToInt32, RoundsHalvesToEvenWithinRange) {
    const struct {
        tReal v;
        bool ok;
        int32_t want;
    } cases[] = {
        {0.5L, true, 0},           {1.5L, true, 2},
        {2.5L, true, 2},           {-0.5L, true, 0},
        {-1.5L, true, -2},         {2.4999L, true, 2},
        {-2.5001L, true, -3},      {2147483647.4L, true, 2147483647},
        {2147483647.5L, false, 0}, {-2147483648.5L, true, INT32_MIN},
        {-2147483648.6L, false, 0}, {1e300L, false, 0},
        {INFINITY, false, 0},      {NAN, false, 0},
    };
    for (const auto& c : cases) {
        int32_t out = 77;
        EXPECT_EQ(RoundToInt32(c.v, out), c.ok) << (double)c.v;
        if (c.ok) {
            EXPECT_EQ(out, c.want) << (double)c.v;
        }
    }
}

// The inline rounding (the processor's integer store where it has one)
// against the general routine on generated values: whole numbers and
// halves near zero and near both ends of the range, values just beside
// them, random magnitudes and the values it must refuse.
TEST(RoundToInt32, InlineRoundingMatchesTheGeneralRoutine) {
    std::mt19937_64 rng(20261225);
    std::vector<tReal> values;
    for (tReal base : {tReal(0), tReal(2147483647), tReal(-2147483648.0L), tReal(1 << 20), tReal(-(1 << 20))})
        for (int k = -40; k <= 40; ++k) {
            const tReal v = base + tReal(k) / 2;
            values.insert(values.end(), {v, std::nextafter(v, tReal(1e30L)), std::nextafter(v, tReal(-1e30L))});
        }
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int i = 0; i < 200000; ++i) {
        const int scale = static_cast<int>(rng() % 40);
        values.push_back(std::ldexp(tReal(unit(rng)), scale));
    }
    values.insert(values.end(), {tReal(1e300L), tReal(-1e300L), tReal(INFINITY), tReal(-INFINITY), tReal(NAN)});
    for (tReal v : values) {
        int32_t fast = 11, general = 11;
        const bool fastOk = RoundToInt32(v, fast);
        ASSERT_EQ(fastOk, RoundToInt32Edge(v, general)) << static_cast<double>(v);
        if (fastOk) {
            ASSERT_EQ(fast, general) << static_cast<double>(v);
        }
    }
}

TEST(NumberText, MatchesPrintForms) {
    const struct {
        tReal v;
        const char* want;
    } cases[] = {
        // The everyday forms.
        {5, "5"}, {-0.5L, "-0.5"}, {0, "0"}, {-0.0L, "0"}, {0.1L, "0.1"},
        {1.0L / 3, "0.333333333333333333"}, {10.0L / 3, "3.33333333333333333"},
        {-2.0L / 3, "-0.666666666666666667"}, {123456789.123456789L, "123456789.123456789"},
        {0.00002L, "0.00002"}, {0.000001L, "1.000000000E-0006"},
        // Ten characters before the separator at most, the minus sign counted.
        {2147483647, "2147483647"}, {2147483647.0L * 10, "2.147483647E+0010"},
        {-2147483647, "-2.147483647E+0009"}, {-999999999, "-999999999"},
        {9999999999.0L, "9999999999"}, {9999999999.5L, "9999999999.5"},
        {1234567890.5L, "1234567890.5"}, {1e10L, "1.000000000E+0010"},
        // Rounded to 18 digits first: a carry can add an eleventh digit.
        {9999999999.99999999L, "9999999999.99999999"}, {std::nextafter(tReal(1e10L), tReal(0)), "1.000000000E+0010"},
        // The exponent forms round half up, also on exact ties whose last
        // kept digit is even, and a carry raises the exponent.
        {-1234567890.5L, "-1.234567891E+0009"}, {12345678985.0L, "1.234567899E+0010"},
        {9.9999999995e20L, "1.000000000E+0021"}, {99999999995.0L, "1.000000000E+0011"},
        // Ties at the 18th digit round up too.
        {0.5L + 1.0L / 524288, "0.500001907348632813"},
        // Below 0.1 the 18 digits are rounded again at the 18th place.
        {0.0123456789012345675L, "0.012345678901234568"},
        {0.0999999999999999999999L, "0.1"},
        // The boundary of the small exponent form is the value nearest 1e-5.
        {1e-5L, "1.000000000E-0005"}, {std::nextafter(tReal(1e-5L), tReal(1)), "0.00001"},
        {-1e-5L, "-1.000000000E-0005"}, {std::numeric_limits<tReal>::denorm_min(), "3.645199532E-4951"},
        // From 1e36 the wide exponent form with a leading blank.
        {1e40L, " 1.00000000000000000E+0040"}, {-1e40L, "-1.00000000000000000E+0040"},
        {1e36L, " 1.00000000000000000E+0036"}, {std::nextafter(tReal(1e36L), tReal(0)), "1.000000000E+0036"},
        {1e35L, "1.000000000E+0035"}, {std::numeric_limits<tReal>::max(), " 1.18973149535723177E+4932"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.v, '.'), c.want) << (double)c.v;
}

// Every text reads back close to its number, across the whole range.
TEST(NumberText, ReadsBackAcrossMagnitudes) {
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> mant(1.0, 10.0);
    for (int i = 0; i < 20000; ++i) {
        int exp = static_cast<int>(rng() % 9800) - 4900;
        tReal v = static_cast<tReal>(mant(rng)) * std::pow(10.0L, exp);
        if (rng() % 2) v = -v;
        std::string text = NumberText(v, '.');
        tReal back = 0;
        ASSERT_EQ(TextToNumber(text, back), 0) << text;
        ASSERT_LE(std::fabs(back - v), std::fabs(v) * 1e-9L) << text;
        ASSERT_LE(text.size(), 26u) << text;
    }
}

TEST(NumberText, UsesTheGivenSeparator) {
    EXPECT_EQ(NumberText(2.5L, ','), "2,5");
    EXPECT_EQ(NumberText(0.000001L, ','), "1,000000000E-0006");
    EXPECT_EQ(NumberText(1e40L, ','), " 1,00000000000000000E+0040");
    EXPECT_EQ(NumberText(12, ','), "12");
}

TEST(ExpText23, IsTwentyThreeCharacters) {
    EXPECT_EQ(ExpText23(0.5L), " 5.00000000000000E-0001");
    EXPECT_EQ(ExpText23(-2), "-2.00000000000000E+0000");
    EXPECT_EQ(ExpText23(0), " 0.00000000000000E+0000");
    EXPECT_EQ(ExpText23(1.0L / 3), " 3.33333333333333E-0001");
    EXPECT_EQ(ExpText23(9.999999999999999e99L), " 1.00000000000000E+0100");
    EXPECT_EQ(ExpText23(std::numeric_limits<tReal>::max()).size(), 23u);
}

}  // namespace

namespace {

// The mantissa and the sign and biased exponent of an 80-bit value: the
// first ten bytes of the hardware type and of the software one alike.
std::pair<uint64_t, uint16_t> BitsOf(tReal v) {
    unsigned char raw[sizeof(tReal)] = {};
    std::memcpy(raw, &v, sizeof v);
    uint64_t mant = 0;
    uint16_t signExp = 0;
    std::memcpy(&mant, raw, sizeof mant);
    std::memcpy(&signExp, raw + sizeof mant, sizeof signExp);
    return {mant, signExp};
}

}  // namespace

// Texts within 10^-41 of the midpoint between two neighbours, one in every
// binade from the subnormals to the top one, with the bits exact arithmetic
// gives them (data/make_near_ties.py): the conversion must round each one
// correctly, where a wider conversion rounded once more would land on the
// midpoint. Typed (with a sign and a signed exponent) and, where the
// exponent has no sign, as a program's number word.
TEST(TextToNumber, NearTiesRoundCorrectlyInEveryBinade) {
    std::ifstream table(std::string(PELKO_TEST_DATA) + "/near_ties.txt");
    ASSERT_TRUE(table.good()) << "cannot read near_ties.txt";
    int rows = 0, wrong = 0;
    for (std::string line; std::getline(table, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string text, mantHex, expHex;
        fields >> text >> mantHex >> expHex;
        const std::pair<uint64_t, uint16_t> want{std::stoull(mantHex, nullptr, 16),
                                                 static_cast<uint16_t>(std::stoul(expHex, nullptr, 16))};
        ++rows;
        tReal v = 0, negative = 0;
        ASSERT_EQ(TextToNumber(text, v), 0) << text;
        ASSERT_EQ(TextToNumber("-" + text, negative), 0) << text;
        bool right = BitsOf(v) == want && BitsOf(negative) == std::make_pair(want.first, uint16_t(want.second | 0x8000));
        if (text.find("E-") == std::string::npos) {
            tReal word = 0;
            right = right && StrToFloat(text, word) && BitsOf(word) == want;
        }
        if (!right && ++wrong <= 10)
            ADD_FAILURE() << text << ": " << std::hex << BitsOf(v).first << " " << BitsOf(v).second << ", want "
                          << want.first << " " << want.second;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(rows, 32766);  // every binade
    // Just above the midpoint below the overflow threshold: too large.
    tReal v = 0;
    EXPECT_FALSE(StrToFloat("1.18973149535723176505351158982948866796626E4932", v));
    EXPECT_TRUE(StrToFloat("1.189731495357231765053511589829488667966E4932", v));
    EXPECT_EQ(v, std::numeric_limits<tReal>::max());
}
