// Properties checked on many random inputs (fixed seeds, so a failure
// repeats): decoded lines scan back to the same bytes, SAVE/LOAD and
// SAVEBIN/LOADBIN through real files give back the same program, and a
// printed number reads back within the precision it was printed with.
#include "platform/real.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/func.h"
#include "platform/numconv.h"
#include "platform/screen.h"
#include "program/program.h"
#include "shell/pelko.h"
#include "test_env.h"
#include "textscan_tokens.h"
#include "tokenizer/const.h"
#include "tokenizer/textscanner.h"

namespace {

namespace fs = std::filesystem;

// Pieces random source lines are made of: keywords in mixed case, names,
// numbers, literals, every separator, the operator pairs and the words that
// look like keywords but are not.
const std::vector<std::string> kFragments = {
    "PRINT", "print", "Print", "?", "IF", "then", "GOTO", "gosub", "FOR", "to", "STEP", "next", "REM",
    "let", "const", "INPUT", "ScrCurPos", "scrcurposx", "mid$", "LEFT$", "len", "acosh", "sin", "mod",
    "AND", "or", "Xor", "run", "list", "ClearVar", "filedelete", "A", "b$", "X.Y", "1A", "1E", "PRINTA",
    "GOTO100", "six", "$", "A$$", "Z9", "0", "10", "1.5", ".25", "1E5", "3.", "65000", "\"\"", "\"Hi\"",
    "\"a b:c\"", "\"", " ", "  ", "(", ")", "*", "+", ",", "-", "/", ":", ";", "<", "=", ">", "^",
    "<=", ">=", "<>", "\t", "#", "_", "\x7f", "\xe4",
};

std::string RandomFragmentLine(std::mt19937& rng, int maxFragments) {
    std::uniform_int_distribution<std::size_t> pick(0, kFragments.size() - 1);
    std::uniform_int_distribution<int> count(1, maxFragments);
    std::string line;
    for (int n = count(rng); n > 0; --n) line += kFragments[pick(rng)];
    return line;
}

// Any bytes at all, line ends included.
std::string RandomBytes(std::mt19937& rng, std::size_t maxLen) {
    std::uniform_int_distribution<std::size_t> len(1, maxLen);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(len(rng), '\0');
    for (char& c : s) c = static_cast<char>(byte(rng));
    return s;
}

// True when a stored "<" or ">" is followed by a token whose text begins
// with a character it would combine with once decoding joins them: the
// source had a blank between them, and scanning the decoded text gives one
// operator byte instead of two.
bool HasSplitOperatorPair(std::string_view ts) {
    std::vector<tTextScanToken> tokens = TextScanTokens(ts);
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        const char a = ts[tokens[k].start], b = ts[tokens[k + 1].start];
        if (a == '<' && (b == '=' || b == '>' || b == static_cast<char>(tsc_GreaterEqual))) return true;
        if (a == '>' && b == '=') return true;
    }
    return false;
}

struct tScanned {
    int32_t nr;
    std::string ts;
    bool error;
};

tScanned Scan(std::string_view text) {
    static tcTextScanner scanner;
    scanner.SetText(text);
    return {scanner.fProgLineNr, scanner.fProgTextScan.str(), gError};
}

// A console that collects the output and a whole shell on it.
class PropertyShell : public ::testing::Test {
protected:
    void SetUp() override {
        fShell = std::make_unique<tFakeShell>();
        std::string dir = (fs::temp_directory_path() / "pelko-property-XXXXXX").string();
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        fDir = dir;
    }
    void TearDown() override {
        fShell.reset();
        fs::remove_all(fDir);
    }

    // Executes a line as typed; false when it reported an error.
    bool Line(const std::string& text) {
        ClearLastError();
        fShell->app->EvExecLineText(nullptr, text);
        return gLastError.ErrorCode == no_Error;
    }

    // Every stored line as number and bytes, in order.
    static std::vector<std::pair<int32_t, std::string>> Lines() {
        std::vector<std::pair<int32_t, std::string>> lines;
        for (const tProgramLine* l = gProgram->fFirstProgramLine; l; l = l->NextProgramLine)
            lines.emplace_back(l->ProgramLineNr, l->TextScan.str());
        return lines;
    }

    std::string File(const char* name) const { return "\"" + (fs::path(fDir) / name).string() + "\""; }

    std::unique_ptr<tFakeShell> fShell;
    std::string fDir;
};

}  // namespace

// Decoding a line and scanning the text again (behind its line number, as
// SAVE writes it) gives the same number and bytes; only a blank-separated
// operator pair comes back as one byte, and then the text is the same.
TEST_F(PropertyShell, DecodedLineScansBackToTheSameBytes) {
    std::mt19937 rng(7301);
    int exact = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string source = round % 4 == 3 ? RandomBytes(rng, 80) : RandomFragmentLine(rng, 12);
        const tScanned first = Scan(source);
        const std::string decoded = DecodeTextScan(first.ts);
        const std::string again = std::to_string(first.nr) + " " + decoded;
        // A line end decodes as NUL characters, and a cut text cannot come back.
        if (first.error || again.size() > 255 || first.ts.find_first_of("\r\n") != std::string::npos) continue;
        const tScanned second = Scan(again);
        ASSERT_EQ(second.nr, first.nr) << "source [" << source << "]";
        if (!HasSplitOperatorPair(first.ts)) {
            ASSERT_EQ(second.ts, first.ts) << "source [" << source << "] decoded [" << decoded << "]";
            ++exact;
        } else {
            ASSERT_EQ(DecodeTextScan(second.ts), decoded) << "source [" << source << "]";
            ASSERT_LT(second.ts.size(), first.ts.size());
        }
    }
    EXPECT_GT(exact, 10000);  // the filter must leave most lines to the exact check
}

// SAVE writes the listing, LOAD scans it line by line: random programs of
// lines a user could type come back line for line and byte for byte.
TEST_F(PropertyShell, SaveThenLoadGivesBackTheProgram) {
    std::mt19937 rng(4242);
    std::uniform_int_distribution<int32_t> number(1, 65000);
    std::uniform_int_distribution<int> size(1, 150);
    for (int round = 0; round < 25; ++round) {
        ASSERT_TRUE(Line("NEW"));
        for (int n = size(rng); n > 0;) {
            const std::string text = RandomFragmentLine(rng, 10);
            const int32_t nr = number(rng);
            const tScanned s = Scan(std::to_string(nr) + " " + text);
            if (s.error || s.ts.empty() || s.ts.find_first_of("\r\n") != std::string::npos ||
                HasSplitOperatorPair(s.ts) || DecodeTextScan(s.ts).size() > 240)
                continue;
            gProgram->SetLineScan(nr, s.ts);
            --n;
        }
        const auto saved = Lines();
        ASSERT_TRUE(Line("SAVE " + File("p.bas")));
        ASSERT_TRUE(Line("NEW"));
        ASSERT_TRUE(Line("LOAD " + File("p.bas")));
        ASSERT_EQ(Lines(), saved) << "round " << round;
    }
}

// SAVEBIN keeps any bytes, zero bytes included, and any line number:
// LOADBIN gives back exactly what was stored. A line whose listing holds a
// line end is left out here: LOADBIN refuses it (the binfile tests).
TEST_F(PropertyShell, SaveBinThenLoadBinGivesBackTheProgram) {
    std::mt19937 rng(99);
    std::uniform_int_distribution<int32_t> number(1, INT32_MAX);
    std::uniform_int_distribution<int> size(1, 400);
    for (int round = 0; round < 25; ++round) {
        ASSERT_TRUE(Line("NEW"));
        for (int n = size(rng); n > 0; --n) {
            // Half scanned from random source, half raw bytes no scanner makes.
            std::string ts = n % 2 ? Scan(RandomBytes(rng, 120)).ts : RandomBytes(rng, 255);
            if (ts.empty()) ts = "x";
            if (DecodeTextScan(ts).find_first_of("\r\n\x1a") != std::string::npos) continue;
            gProgram->SetLineScan(number(rng), ts);
        }
        const auto saved = Lines();
        ASSERT_TRUE(Line("SAVEBIN " + File("p.pkbb")));
        ASSERT_TRUE(Line("NEW"));
        ASSERT_TRUE(Line("LOADBIN " + File("p.pkbb")));
        ASSERT_EQ(Lines(), saved) << "round " << round;
    }
}

namespace {

// How far a printed number may lie from its value: half a unit of the last
// printed digit, plus a few units of the 64-bit significand for the two
// conversions.
tReal PrintedTolerance(const std::string& text, tReal v) {
    const tReal av = std::fabs(v);
    const tReal slack = av * 4e-19L;
    const std::size_t e = text.find('E');
    if (e != std::string::npos) {
        const std::size_t digits = e - text.find('.') - 1 + 1;  // the digit before the point too
        return av * 0.5L * std::pow(10.0L, 1.0L - static_cast<tReal>(digits)) * 1.0000001L + slack;
    }
    // Fixed text: 18 significant digits, and no place beyond the 18th after
    // the separator.
    return av * 5e-18L + 5e-19L + slack;
}

}  // namespace

// The number text of random values of every magnitude and both signs reads
// back within the precision it was printed with.
TEST(Property, NumberTextReadsBackWithinPrintedPrecision) {
    std::mt19937_64 rng(31337);
    std::uniform_real_distribution<long double> mantissa(1.0L, 10.0L);
    std::uniform_int_distribution<int> exponent(-40, 45);
    std::uniform_int_distribution<int> farExponent(-4940, 4930);  // to the ends of the range
    std::uniform_int_distribution<int64_t> whole(-3000000000LL, 3000000000LL);
    for (int round = 0; round < 30000; ++round) {
        tReal v;
        switch (round % 5) {
            case 0: v = static_cast<tReal>(whole(rng)); break;           // whole numbers
            case 1: v = static_cast<tReal>(whole(rng)) / 1024.0L; break;  // short binary fractions
            case 2: v = tReal(mantissa(rng)) * std::pow(10.0L, static_cast<tReal>(farExponent(rng))); break;
            default: v = tReal(mantissa(rng)) * std::pow(10.0L, static_cast<tReal>(exponent(rng)));
        }
        if (rng() & 1) v = -v;
        const std::string text = NumberText(v, '.');
        tReal back = 0;
        ASSERT_EQ(TextToNumber(text, back), 0) << "[" << text << "] does not read back";
        ASSERT_LE(std::fabs(back - v), PrintedTolerance(text, v))
            << "value " << static_cast<double>(v) << " printed [" << text << "]";
    }
}
