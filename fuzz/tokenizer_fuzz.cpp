// Fuzz target: the text scanner on arbitrary bytes. Every input must give a
// well-formed TextScan (each token complete, every keyword slot one with a
// word, no stray control byte), and decoding it and scanning the text again
// must come back to the same text. The checker reads both the TextScan and
// the raw bytes (a binary program file may store any bytes) and places every
// finding within the line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_session.h"
#include "../tests/unit/textscan_tokens.h"
#include "statement/check.h"
#include "tokenizer/const.h"
#include "tokenizer/textscanner.h"

namespace {

// Stops the run with the offending bytes on standard error.
[[noreturn]] void Fail(const char* what, std::string_view ts, std::size_t at) {
    std::fprintf(stderr, "malformed TextScan (%s at byte %zu):", what, at);
    for (unsigned char c : ts) std::fprintf(stderr, " %02X", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

bool IsSeparator(unsigned char c) {
    return c == 10 || c == 13 || c == 32 || c == 34 || (c >= 40 && c <= 45) || c == 47 || (c >= 58 && c <= 62) ||
           c == 94;
}

// A byte that may stand alone at a token position: a separator, an
// operator code or a character of a number word.
bool IsPlainByte(unsigned char c) { return c >= 32 || c == 10 || c == 13 || (c >= tsc_LessEqual && c <= tsc_Xor); }

// Walks the TextScan token by token and aborts at the first malformed one.
void CheckWellFormed(std::string_view ts) {
    if (ts.size() > 255) Fail("longer than 255 bytes", ts, 0);
    for (const tTextScanToken& t : TextScanTokens(ts)) {
        const std::size_t i = t.start;
        const auto b = static_cast<unsigned char>(ts[i]);
        switch (t.kind) {
            case tTokenKind::Keyword:
                if (!t.complete) Fail("keyword without slot", ts, i);
                if (KeywordText(b, static_cast<uint8_t>(ts[i + 1])) == kNoWord) Fail("keyword slot without word", ts, i);
                break;
            case tTokenKind::Variable:
                if (!t.complete) Fail("cut variable", ts, i);
                if (static_cast<unsigned char>(ts[i + 1]) > 1) Fail("variable type", ts, i);
                for (std::size_t k = i + 3; k < i + t.size; ++k) {
                    const auto c = static_cast<unsigned char>(ts[k]);
                    if (IsSeparator(c) || (c >= 'a' && c <= 'z')) Fail("name byte", ts, k);
                }
                break;
            case tTokenKind::Literal:
                if (!t.complete) Fail("cut literal or no closing quote", ts, i);
                if (ts.substr(i + 2, t.size - 3).find('"') != std::string_view::npos) Fail("quote inside literal", ts, i);
                break;
            case tTokenKind::Byte:
                if (!IsPlainByte(b)) Fail("stray control byte", ts, i);
                break;
        }
    }
}

// The checker's findings stand within the line or just past its end.
void CheckFindings(std::string_view ts) {
    for (const tFinding& f : CheckLine(ts, [](int32_t nr) { return nr % 2 == 0; }))
        if (f.Pos < 1 || f.Pos > ts.size() + 1 || f.Sentence.empty()) Fail("finding outside the line", ts, f.Pos);
}

}  // namespace

// The scanner reports a first number too large for a line number, so a
// console must exist (the report goes nowhere).
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    static std::unique_ptr<tScreenCrt> screen = tScreenCrt::CreateTranscript(std::make_unique<tFuzzConsoleIO>(""));
    gScreen = screen.get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static tcTextScanner scanner;
    scanner.SetText(text);
    const std::string ts = scanner.fProgTextScan.str();
    CheckWellFormed(ts);
    CheckFindings(ts);
    CheckFindings(text.substr(0, 255));

    // Decoding gives text that scans back to text that decodes the same,
    // unless the text (with the "0 " in front that keeps a leading number
    // from becoming a line number) is cut at 255 characters, or it holds a
    // line end, which decodes as NUL characters and cannot come back.
    const std::string decoded = DecodeTextScan(ts);
    if (decoded.size() <= 253 && ts.find_first_of("\r\n") == std::string::npos) {
        scanner.SetText("0 " + decoded);
        CheckWellFormed(scanner.fProgTextScan.view());
        if (scanner.fProgLineNr != 0 || DecodeTextScan(scanner.fProgTextScan.view()) != decoded) {
            std::fprintf(stderr, "decoded text does not scan back: [%s]\n", decoded.c_str());
            std::abort();
        }
    }
    return 0;
}
