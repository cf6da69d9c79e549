// The run loop's short cuts must give the same bytes as the plain routines:
// the small-copy helper against memmove, the executed form the scanner
// builds for itself against its expected bytes, and the integer read from
// a value's bits against the number type's own conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>
#include <string>

#include "expression/scanner.h"
#include "platform/real.h"
#include "platform/shortstr.h"
#include "program/program.h"

namespace {

// Every length up to past the small-copy limit, with the target before, on
// and after the source inside one buffer.
TEST(FastPath, CopyBytesIsMemmoveForEveryLengthAndOverlap) {
    for (std::size_t n = 0; n <= 40; ++n) {
        for (int shift : {-9, -1, 0, 1, 7, 16}) {
            char want[128], got[128];
            for (int i = 0; i < 128; ++i) want[i] = got[i] = static_cast<char>(i * 7 + 1);
            const std::size_t src = 40, dst = static_cast<std::size_t>(40 + shift);
            std::memmove(want + dst, want + src, n);
            CopyBytes(got + dst, got + src, n);
            ASSERT_EQ(std::string(want, 128), std::string(got, 128)) << "n=" << n << " shift=" << shift;
        }
    }
}

// The scanner's own executed form of a stored line is its number, a blank
// and its text, also where the number and the text together pass 255 bytes.
TEST(FastPath, ExecutedFormMatchesTheProgramStore) {
    struct Case {
        int32_t nr;
        std::string text;
    };
    const Case cases[] = {
        {10, std::string("\x05\x02 1", 4)},
        {7, "123"},  // a text that begins with digits keeps them
        {65000, std::string(250, 'x')},
        {2147483647, std::string(255, 'y')},
    };
    for (const Case& c : cases) {
        tcProgram program;
        program.SetLineScan(c.nr, c.text);
        program.GotoFirst();
        const std::string want = std::to_string(c.nr) + " " + c.text;
        tcScanner scanner;
        scanner.SetPrgmLine(c.nr, program.CurText());
        scanner.SetPrgm(scanner.fPrgm);
        EXPECT_EQ(want, scanner.fPrgm.str()) << c.nr;
        EXPECT_EQ(static_cast<int16_t>(want.size()), scanner.fPrgmLen);
        EXPECT_EQ(1u, scanner.fLinePos);
    }
}

// The integer a value holds, read from its bits: every whole number within
// 64 bits gives itself; a fraction beside it, -0, 2^63 and beyond, the
// subnormals, infinities and NaN give none.
TEST(FastPath, WholeOfBitsIsTheNumberItself) {
    std::vector<int64_t> values = {0, 1, -1, 2, -2, 3, 255, 256, -256, INT32_MAX, INT32_MIN,
                                   (int64_t{1} << 53) + 1, (int64_t{1} << 62), -(int64_t{1} << 62),
                                   (int64_t{1} << 62) + (int64_t{1} << 53), (int64_t{1} << 62) - 1,
                                   INT64_MAX, -INT64_MAX};
    std::mt19937_64 rng(17);
    for (int i = 0; i < 100000; ++i) {
        const int64_t v = static_cast<int64_t>(rng() >> (1 + rng() % 63));
        values.push_back(i % 2 ? v : -v);
    }
    for (int64_t n : values) {
        const tReal converted = static_cast<tReal>(n);
        int64_t out = ~n;
        ASSERT_TRUE(WholeOfBits(&converted, out)) << n;
        ASSERT_EQ(out, n);
        if (n > -(int64_t{1} << 62) && n < (int64_t{1} << 62)) {
            const tReal half = converted + static_cast<tReal>(0.5);
            ASSERT_FALSE(WholeOfBits(&half, out)) << n;
        }
    }
    const tReal others[] = {-static_cast<tReal>(0),
                            static_cast<tReal>(0.5),
                            -static_cast<tReal>(0.5),
                            std::ldexp(static_cast<tReal>(1), 63),
                            -std::ldexp(static_cast<tReal>(1), 63),
                            std::ldexp(static_cast<tReal>(1), 64),
                            std::ldexp(static_cast<tReal>(3), 70),
                            std::numeric_limits<tReal>::denorm_min(),
                            std::numeric_limits<tReal>::infinity(),
                            -std::numeric_limits<tReal>::infinity(),
                            std::numeric_limits<tReal>::quiet_NaN()};
    for (const tReal& v : others) {
        int64_t out;
        EXPECT_FALSE(WholeOfBits(&v, out)) << static_cast<double>(v);
    }
}

}  // namespace
