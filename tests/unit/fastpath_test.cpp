// The run loop's short cuts must give the same bytes as the plain routines:
// the small-copy helper against memmove, and the executed form the scanner
// builds for itself against the program store's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "expression/scanner.h"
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

}  // namespace
