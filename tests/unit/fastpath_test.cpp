// The run loop's short cuts must give the same bytes as the plain routines:
// the small-copy helper against memmove, the executed form the scanner
// builds for itself against the program store's, and the integer bits NEXT
// writes for a whole number against the number type's own conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// The scanner's own executed form equals getCurProgramLineTextScan, also
// where the number and the text together pass 255 bytes.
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
        tExecText want;
        program.getCurProgramLineTextScan(want);
        tcScanner scanner;
        scanner.SetPrgmLine(c.nr, program.CurText());
        scanner.SetPrgm(scanner.fPrgm);
        EXPECT_EQ(want.str(), scanner.fPrgm.str()) << c.nr;
        EXPECT_EQ(static_cast<int16_t>(want.size()), scanner.fPrgmLen);
        EXPECT_EQ(1u, scanner.fLinePos);
    }
}

// Every whole number NEXT may step through (within 2^62 and a step
// beyond): its bits are those of the number converted, written and read as
// a value; a value that differs in any bit is not taken for it.
TEST(FastPath, WholeBitsAreTheNumberTypesOwn) {
    std::vector<int64_t> values = {0, 1, -1, 2, -2, 3, 255, 256, -256, INT32_MAX, INT32_MIN,
                                   (int64_t{1} << 53) + 1, (int64_t{1} << 62), -(int64_t{1} << 62),
                                   (int64_t{1} << 62) + (int64_t{1} << 53), (int64_t{1} << 62) - 1};
    std::mt19937_64 rng(17);
    for (int i = 0; i < 100000; ++i) {
        const int64_t v = static_cast<int64_t>(rng() >> (1 + rng() % 63));
        values.push_back(i % 2 ? v : -v);
    }
    for (int64_t n : values) {
        tWholeBits bits;
        SetWholeBits(bits, n);
        tReal written = 5, converted = static_cast<tReal>(n);
        StoreWholeBits(&written, bits);
        ASSERT_TRUE(written == converted) << n;
        ASSERT_TRUE(HoldsWholeBits(&converted, bits)) << n;
        tReal next = converted + 1;
        ASSERT_FALSE(HoldsWholeBits(&next, bits)) << n;
    }
    tReal negativeZero = -static_cast<tReal>(0);
    tWholeBits zero;
    SetWholeBits(zero, 0);
    EXPECT_FALSE(HoldsWholeBits(&negativeZero, zero));
}

}  // namespace
