// The text scanner and the TextScan format: source lines against their line
// number, stored bytes and decoded text; the 255-byte limit; malformed and
// random input for the decoder and the scanner.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "diagnostics/func.h"
#include "platform/screen.h"
#include "tokenizer/const.h"
#include "tokenizer/textscanner.h"
#include "textscan_tokens.h"

namespace {

// "05 02 20" -> the three bytes.
std::string Hex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

// The bytes as "05 02 20", for readable failures.
std::string ToHex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct ScanCase {
    const char* source;
    int32_t line;
    const char* bytes;  // hexadecimal
    std::string decoded;
    bool rescans = true;  // scanning the decoded text gives the same bytes
};

const std::string kTenNul(10, '\0');

const ScanCase kScanCases[] = {
    // The format's reference lines.
    {"10 PRINT \"Ready\"", 10, "05 02 20 22 05 52 65 61 64 79 22", "print \"Ready\""},
    {"30 IF A<=10 THEN GOTO 100", 30, "02 01 20 13 00 01 41 14 31 30 20 02 02 20 02 09 20 31 30 30",
     "if A<=10 then goto 100"},
    {"80 A = B", 80, "13 00 01 41 20 3D 13 00 01 42", "A =B"},
    {"print 1.5*x mod 3", 0, "05 02 20 31 2E 35 2A 13 00 01 58 20 17 20 33", "print 1.5*X mod 3"},
    {"50 ? A;B", 50, "05 02 20 13 00 01 41 3B 13 00 01 42", "print A;B"},
    {"20 a$ = \"x\" + b$", 20, "13 01 01 41 20 3D 22 01 78 22 20 2B 13 01 01 42", "A$ =\"x\" +B$"},
    {"60 X = mid$(A$,2,1)", 60, "13 00 01 58 20 3D 03 0A 28 13 01 01 41 2C 32 2C 31 29", "X =mid$(A$,2,1)"},
    {"70 c = Acos(0.5) AND 1", 70, "13 00 01 43 20 3D 03 1C 28 30 2E 35 29 18 20 31", "C =acos(0.5)and 1"},
    {"40 t$=\"\"", 40, "13 01 01 54 3D 22 00 22", "T$=\"\""},
    {"100 rem hello World", 100, "02 0F 20 13 00 05 48 45 4C 4C 4F 20 13 00 05 57 4F 52 4C 44",
     "rem HELLO WORLD"},
    {"90", 90, "", ""},
    // Line numbers.
    {"10 PRINT A", 10, "05 02 20 13 00 01 41", "print A"},
    {"1.5 PRINT", 0, "31 2E 35 20 05 02", "1.5 print"},
    {"1E3 PRINT", 1000, "05 02", "print"},
    {"10.0 PRINT", 10, "05 02", "print"},
    {"0 PRINT 1", 0, "05 02 20 31", "print 1"},
    {"20  ", 20, "", ""},
    {"2147483647 X", 2147483647, "13 00 01 58", "X"},
    {".25", 0, "2E 32 35", ".25"},
    {"1A", 0, "13 00 02 31 41", "1A"},
    {"10PRINT", 0, "13 00 07 31 30 50 52 49 4E 54", "10PRINT"},
    // Blanks and empty words.
    {"A=B", 0, "13 00 01 41 3D 13 00 01 42", "A=B"},
    {"A  =   B", 0, "13 00 01 41 20 3D 13 00 01 42", "A =B"},
    {"PRINT A   ", 0, "05 02 20 13 00 01 41 20", "print A "},
    {"=", 0, "3D", "="},
    // Literals.
    {"PRINT\"HI\"", 0, "05 02 22 02 48 49 22", "print\"HI\""},
    {"PRINT \"A\"\"B\"", 0, "05 02 20 22 01 41 22 22 01 42 22", "print \"A\"\"B\""},
    {"PRINT \"A\"B", 0, "05 02 20 22 01 41 22 13 00 01 42", "print \"A\"B"},
    {"PRINT \"a b\" ;", 0, "05 02 20 22 03 61 20 62 22 20 3B", "print \"a b\" ;"},
    {"PRINT \"abc", 0, "05 02 20 22 03 61 62 63 22", "print \"abc\""},
    {"\"", 0, "22 00 22", "\"\""},
    // Operators.
    {"A<=B", 0, "13 00 01 41 14 13 00 01 42", "A<=B"},
    {"A<>B", 0, "13 00 01 41 16 13 00 01 42", "A<>B"},
    {"A>=B", 0, "13 00 01 41 15 13 00 01 42", "A>=B"},
    {"A< =B", 0, "13 00 01 41 3C 3D 13 00 01 42", "A<=B", false},
    {"A=<B", 0, "13 00 01 41 3D 3C 13 00 01 42", "A=<B"},
    {"A><B", 0, "13 00 01 41 3E 3C 13 00 01 42", "A><B"},
    {"\"x\"<>B", 0, "22 01 78 22 16 13 00 01 42", "\"x\"<>B"},
    {"a Mod b AND c or d XOR e", 0,
     "13 00 01 41 20 17 20 13 00 01 42 20 18 20 13 00 01 43 20 19 20 13 00 01 44 20 1A 20 13 00 01 45",
     "A mod B and C or D xor E"},
    {"A^2-B/C", 0, "13 00 01 41 5E 32 2D 13 00 01 42 2F 13 00 01 43", "A^2-B/C"},
    // Keyword matching.
    {"Print", 0, "05 02", "print"},
    {"?", 0, "05 02", "print"},
    {"?A", 0, "13 00 02 3F 41", "?A"},
    {"PRINT1", 0, "13 00 06 50 52 49 4E 54 31", "PRINT1"},
    {"GOSUB100", 0, "13 00 08 47 4F 53 55 42 31 30 30", "GOSUB100"},
    {"trace:break", 0, "01 07 3A 01 09", "trace:break"},
    {"mid$ acos acosh sin sinh", 0, "03 0A 20 03 1C 20 03 1D 20 03 17 20 03 1A", "mid$ acos acosh sin sinh"},
    {"six sinx mid", 0, "13 00 03 53 49 58 20 13 00 04 53 49 4E 58 20 13 00 03 4D 49 44", "SIX SINX MID"},
    {"clearvar SCRVCHAR round", 0, "01 10 20 05 07 20 03 24", "ClearVar ScrVCHar Round"},
    // Numbers and names.
    {"PRINT 1E5", 0, "05 02 20 31 45 35", "print 1E5"},
    {"PRINT 1e5", 0, "05 02 20 31 45 35", "print 1E5"},
    {"1E-5", 0, "13 00 02 31 45 2D 35", "1E-5"},
    // Beyond the range of numbers: still a number, never a variable.
    {"PRINT 1e4933", 0, "05 02 20 31 45 34 39 33 33", "print 1E4933"},
    {"A=1.5E99999", 0, "13 00 01 41 3D 31 2E 35 45 39 39 39 39 39", "A=1.5E99999"},
    {"X.Y=A1", 0, "13 00 03 58 2E 59 3D 13 00 02 41 31", "X.Y=A1"},
    {"A\tB", 0, "13 00 03 41 09 42", "A\tB"},
    // Line ends inside the line are separators; they decode as empty slots.
    {"A\rB\n", 0, "13 00 01 41 0D 13 00 01 42 0A", "A" + kTenNul + "B" + kTenNul, false},
};

// Names a row by its source line in failure messages.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << '"' << c.source << '"'; }

class ScanTable : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanTable, LineNumberBytesAndDecodedText) {
    const ScanCase& c = GetParam();
    tcTextScanner scanner;
    scanner.SetText(c.source);
    EXPECT_FALSE(gError);
    EXPECT_EQ(scanner.fProgLineNr, c.line);
    EXPECT_EQ(ToHex(scanner.fProgTextScan.view()), ToHex(Hex(c.bytes)));
    EXPECT_EQ(DecodeTextScan(scanner.fProgTextScan.view()), c.decoded);
    if (c.rescans) {
        tTextScan first = scanner.fProgTextScan;
        scanner.SetText(c.decoded);
        EXPECT_EQ(ToHex(scanner.fProgTextScan.view()), ToHex(first.view())) << "rescanning " << c.decoded;
    }
}

INSTANTIATE_TEST_SUITE_P(Tokenizer, ScanTable, testing::ValuesIn(kScanCases));

// Every slot with text is reached by its own text in any letter case, and
// decodes back to the table's spelling.
TEST(Tokenizer, EveryKeywordSlotIsReachable) {
    tcTextScanner scanner;
    int found = 0;
    for (uint8_t group = tsc_Command; group <= tsc_Console; ++group) {
        for (int slot = 1; slot < 64; ++slot) {
            std::string_view text = KeywordText(group, static_cast<uint8_t>(slot));
            if (text.empty() || text == kNoWord) continue;
            std::string lower(text), upper(text);
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            std::string code{static_cast<char>(group), static_cast<char>(slot)};
            for (const std::string& word : {lower, upper}) {
                scanner.SetText(word);
                EXPECT_EQ(ToHex(scanner.fProgTextScan.view()), ToHex(code)) << word;
            }
            EXPECT_EQ(DecodeTextScan(code), text);
            ++found;
        }
    }
    EXPECT_EQ(found, 16 + 22 + 37 + 8 + 8);
}

// The tables' shape: one-based, empty slots as ten NULs, slot 15 of the
// command words empty, out-of-range lookups give no word.
TEST(Tokenizer, KeywordTables) {
    EXPECT_EQ(gCmdCmdWord[15], "");
    EXPECT_EQ(gCmdCmdWord[16], "ClearVar");
    EXPECT_EQ(gCmdFuncWord[13], kNoWord);
    EXPECT_EQ(gCmdFuncWord[60], kNoWord);
    EXPECT_EQ(gCmdFuncWord[62], "ScrCurPosY");
    EXPECT_EQ(gCmdIOWord[10], "filedelete");
    EXPECT_EQ(gCmdTxtWord[7], "ScrVCHar");
    EXPECT_EQ(gCmdGrpWord[26], "xor");
    EXPECT_EQ(gCmdGrpWord[19], kNoWord);
    EXPECT_EQ(kNoWord.size(), 10u);
    EXPECT_EQ(KeywordText(5, 9), kNoWord);
    EXPECT_EQ(KeywordText(6, 1), kNoWord);
    EXPECT_EQ(KeywordText(1, 0), kNoWord);
    // An element left out of an initializer would be an empty text.
    int empty = 0;
    for (uint8_t group = tsc_Command; group <= tsc_Console; ++group)
        for (int slot = 1; slot < 64; ++slot) empty += KeywordText(group, static_cast<uint8_t>(slot)).empty();
    for (std::string_view op : gCmdGrpWord) empty += op.empty();
    EXPECT_EQ(empty, 1);
}

// Each line starts afresh: no number, no bytes and no error carry over.
TEST(Tokenizer, EachLineStartsAfresh) {
    tcTextScanner scanner;
    scanner.SetText("10 PRINT A");
    gError = true;
    scanner.SetText("");
    EXPECT_FALSE(gError);
    EXPECT_EQ(scanner.fProgLineNr, 0);
    EXPECT_TRUE(scanner.fProgTextScan.empty());
    scanner.SetText("20 X");
    scanner.SetText("Y");
    EXPECT_EQ(scanner.fProgLineNr, 0);
    EXPECT_EQ(ToHex(scanner.fProgTextScan.view()), "13 00 01 59");
}

// Only the first 255 characters of a longer text are scanned.
TEST(Tokenizer, TextIsCutAt255Characters) {
    tcTextScanner scanner;
    scanner.SetText(std::string(200, ' ') + "A" + std::string(100, ' ') + "B");
    EXPECT_EQ(ToHex(scanner.fProgTextScan.view()), "13 00 01 41 20");
    scanner.SetText(std::string(250, 'A') + "BC");  // the longest name that fits
    EXPECT_EQ(ToHex(scanner.fProgTextScan.view().substr(0, 3)), "13 00 FC");
    EXPECT_EQ(scanner.fProgTextScan.view().substr(3), std::string(250, 'A') + "BC");
    scanner.SetText(std::string(251, 'A') + "BC");
    EXPECT_TRUE(scanner.fProgTextScan.empty());
}

struct LimitCase {
    std::string source;
    std::size_t size;
    std::string tail;  // the last bytes stored
};

std::string Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A token that would pass 255 bytes is dropped whole, with everything after
// it; a separator is a token of its own and may still fit.
TEST(Tokenizer, TokensBeyond255BytesAreDroppedWhole) {
    const LimitCase cases[] = {
        {"A=\"" + std::string(250, 'x') + "\"", 5, Hex("13 00 01 41 3D")},
        {"AB " + Repeat("A ", 50) + "+1", 255, Hex("20 13 00 01 41")},
        {Repeat("A ", 50) + "B,C", 255, Hex("13 00 01 42 2C")},
        {Repeat("A ", 50) + "BCD+1", 250, Hex("13 00 01 41 20")},
        {Repeat("A ", 51) + "B", 255, Hex("13 00 01 41 20")},
    };
    tcTextScanner scanner;
    for (const LimitCase& c : cases) {
        scanner.SetText(c.source);
        std::string_view ts = scanner.fProgTextScan.view();
        EXPECT_EQ(ts.size(), c.size) << c.source;
        EXPECT_TRUE(TextScanWellFormed(ts)) << c.source;
        ASSERT_GE(ts.size(), c.tail.size());
        EXPECT_EQ(ToHex(ts.substr(ts.size() - c.tail.size())), ToHex(c.tail)) << c.source;
    }
}

// Console output collected in memory; no input.
class tFakeConsole : public tConsoleIO {
public:
    explicit tFakeConsole(std::string* out) : fOut(out) {}
    int ReadByte() override { return -1; }
    int ReadByteTimeout(int) override { return -1; }
    void WriteBytes(std::string_view bytes) override { fOut->append(bytes); }

private:
    std::string* fOut;
};

// A first number beyond the signed 32-bit range is reported, and the line
// comes out empty with no number so that nothing is stored.
TEST(Tokenizer, LineNumberTooLargeIsReported) {
    std::string shown;
    std::unique_ptr<tScreenCrt> screen = tScreenCrt::CreateTranscript(std::make_unique<tFakeConsole>(&shown));
    if (!screen) GTEST_SKIP() << "no transcript console in this build";
    tScreenCrt* saved = gScreen;
    gScreen = screen.get();
    tcTextScanner scanner;
    for (const char* source : {"2147483648 PRINT", "99999999999999999999 A=1", "1E30", "1E5000 PRINT"}) {
        shown.clear();
        scanner.SetText(source);
        EXPECT_TRUE(gError) << source;
        EXPECT_EQ(gLastError.ErrorCode, err_LineNumberTooLarge);
        EXPECT_EQ(scanner.fProgLineNr, 0);
        EXPECT_TRUE(scanner.fProgTextScan.empty());
        EXPECT_EQ(shown, "\n* Error:\n  Line number too large\n\n");
    }
    gScreen = saved;
    scanner.SetText("PRINT");
    EXPECT_FALSE(gError);
}

// Decoding stops cleanly at the end of malformed or truncated input.
TEST(Decode, TruncatedAndOddBytes) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"\x05", ""},
        {"\x05\x02", "print"},
        {std::string("\x13\x00", 2), ""},
        {std::string("\x13\x00\x05" "AB", 5), "AB"},
        {std::string("\x13\x01\x01" "AB", 5), "A$B"},
        {"\"", "\""},
        {"\"\x05" "ab", "\"ab"},
        {"\"\x02" "ab", "\"ab\""},
        {"\"\x01" "a?B", "\"a\"B"},  // the closing quote is not examined
        {"\x03\xFF", kTenNul},
        {"\x01\x0F", ""},
        {std::string("\x00", 1), kTenNul},
        {"\x07", kTenNul},
        {"\x14\x15\x16\x17\x18\x19\x1A", "<=>=<>modandorxor"},
        {"\xFF~", "\xFF~"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeTextScan(c.bytes), c.text) << ToHex(c.bytes);
}

std::vector<uint8_t> gSystemBytes;
void RecordSystemByte(uint8_t b) { gSystemBytes.push_back(b); }

// The text is cut at 255 characters, while every system byte is reported.
TEST(Decode, CutAt255AndSystemBytesReported) {
    std::string many = Repeat("\x04\x0A", 40);  // "filedelete" forty times
    EXPECT_EQ(DecodeTextScan(many), Repeat("filedelete", 40).substr(0, 255));
    gSystemBytes.clear();
    std::string ts = many + std::string("\x14\x00\x0D\x05\x02\x13\x00\x01X", 9);
    DecodeTextScan(ts, RecordSystemByte);
    EXPECT_EQ(gSystemBytes, (std::vector<uint8_t>{20, 0, 13}));
}

TEST(Decode, ByteDump) {
    EXPECT_EQ(TextScanDump(""), "");
    EXPECT_EQ(TextScanDump(std::string("\x05\x02 \x13\x00", 5)), "5 2 32 19 0 ");
    std::string dump = TextScanDump(std::string(255, '\xC8'));
    EXPECT_EQ(dump.size(), 255u);
    EXPECT_EQ(dump.substr(0, 8), "200 200 ");
}

// Random lines and random bytes: the scanner always stores whole tokens
// within 255 bytes, and the decoder never passes 255 characters.
TEST(Tokenizer, RandomInputStaysWellFormed) {
    std::mt19937 rng(20240205);
    const std::string alphabet = "AZaz09.$?\"  ()*+,-/:;<=>^\t\r\nE";
    tcTextScanner scanner;
    for (int round = 0; round < 3000; ++round) {
        std::size_t len = rng() % 300;
        std::string line, bytes;
        for (std::size_t i = 0; i < len; ++i) {
            line += round % 2 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
            bytes += static_cast<char>(rng() % 256);
        }
        scanner.SetText(line);
        ASSERT_TRUE(TextScanWellFormed(scanner.fProgTextScan.view())) << ToHex(line);
        EXPECT_LE(DecodeTextScan(scanner.fProgTextScan.view()).size(), 255u);
        EXPECT_LE(DecodeTextScan(bytes).size(), 255u);
    }
}

// Lines for the quick scan to be compared with the plain one: keywords in
// any letter case and with a letter more or less, names, numbers of every
// shape (line numbers too, up to beyond the 32-bit range), literals closed
// and open, every separator, blanks, and random bytes; some lines are long
// enough to pass 255 characters or 255 bytes of tokens.
class tLineGenerator {
public:
    explicit tLineGenerator(uint32_t seed) : fRng(seed) {
        for (uint8_t group = tsc_Command; group <= tsc_Console; ++group)
            for (int slot = 1; slot < 64; ++slot) {
                std::string_view text = KeywordText(group, static_cast<uint8_t>(slot));
                if (!text.empty() && text != kNoWord) fWords.emplace_back(text);
            }
        for (const char* word : {"mod", "and", "or", "xor", "?"}) fWords.emplace_back(word);
    }

    std::string Line() {
        std::string line;
        if (Pick(3) != 0) line += Spaces() + Number(Pick(4) == 0) + Spaces();
        const std::size_t want = Pick(5) == 0 ? 200 + Pick(150) : Pick(60);
        while (line.size() < want) line += Piece();
        return line;
    }

private:
    std::size_t Pick(std::size_t n) { return fRng() % n; }
    std::string Spaces() { return std::string(Pick(3) == 0 ? Pick(4) : 0, ' '); }
    std::string Number(bool odd) {
        std::string n(1 + Pick(odd ? 25 : 6), '0');
        for (char& c : n) c = static_cast<char>('0' + Pick(10));
        if (odd) {
            switch (Pick(6)) {
                case 0: n.insert(Pick(n.size() + 1), "."); break;
                case 1: n += "E" + std::to_string(Pick(6000)); break;
                case 2: n += "e-" + std::to_string(Pick(30)); break;
                case 3: n.insert(0, "."); break;
                case 4: n += static_cast<char>('A' + Pick(26)); break;
                default: break;
            }
        }
        return n;
    }
    std::string Word() {
        std::string w = fWords[Pick(fWords.size())];
        for (char& c : w)
            if (Pick(2)) c = static_cast<char>(Pick(2) ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        switch (Pick(8)) {
            case 0: w.pop_back(); break;
            case 1: w += static_cast<char>('A' + Pick(26)); break;
            case 2: w += '$'; break;
            case 3: w += std::to_string(Pick(100)); break;
            default: break;
        }
        return w;
    }
    std::string Piece() {
        static const std::string kSeparators = "\n\r \"()*+,-/:;<=>^";
        switch (Pick(12)) {
            case 0: case 1: case 2: return Word();
            case 3: {
                std::string name(1 + Pick(Pick(8) == 0 ? 40 : 3), 'A');
                for (char& c : name) c = static_cast<char>((Pick(2) ? 'a' : 'A') + Pick(26));
                return name + (Pick(4) == 0 ? "$" : "");
            }
            case 4: return Number(Pick(3) == 0);
            case 5: {
                std::string text(Pick(Pick(6) == 0 ? 250 : 8), 'x');
                for (char& c : text) c = static_cast<char>(' ' + Pick(95));
                return "\"" + text + (Pick(5) ? "\"" : "");
            }
            case 6: case 7: return std::string(1, kSeparators[Pick(kSeparators.size())]);
            case 8: return std::string(1 + Pick(3), ' ');
            case 9: return Pick(2) ? "<=" : Pick(2) ? "<>" : ">=";
            case 10: return std::string(1, static_cast<char>(Pick(256)));
            default: return Spaces() + Word() + Spaces();
        }
    }

    std::mt19937 fRng;
    std::vector<std::string> fWords;
};

// The quick scan gives what the plain scan gives: the same line number,
// bytes, cut, length before the cut, error and report.
TEST(Tokenizer, QuickScanMatchesThePlainScan) {
    std::string shown;
    std::unique_ptr<tScreenCrt> screen = tScreenCrt::CreateTranscript(std::make_unique<tFakeConsole>(&shown));
    if (!screen) GTEST_SKIP() << "no transcript console in this build";
    tScreenCrt* saved = gScreen;
    gScreen = screen.get();
    struct tResult {
        int32_t nr;
        std::string bytes, shown;
        bool cut, error;
        std::size_t length;
        bool operator==(const tResult&) const = default;
    };
    tcTextScanner scanner;
    const auto scan = [&](const std::string& line, bool plain) {
        tcTextScanner::sPlainScan = plain;
        shown.clear();
        scanner.SetText(line);
        tcTextScanner::sPlainScan = false;
        return tResult{scanner.fProgLineNr, scanner.fProgTextScan.str(), shown, scanner.fCut, gError,
                       scanner.ScanLength()};
    };
    tLineGenerator generate(20270104);
    int numbered = 0, cut = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string line = generate.Line();
        const tResult quick = scan(line, false), plain = scan(line, true);
        ASSERT_TRUE(quick == plain) << ToHex(line) << "\nquick " << ToHex(quick.bytes) << "\nplain "
                                    << ToHex(plain.bytes);
        numbered += plain.nr != 0;
        cut += plain.cut;
    }
    // The generator reaches what it is for.
    EXPECT_GT(numbered, 5000);
    EXPECT_GT(cut, 500);
    gScreen = saved;
}

}  // namespace
