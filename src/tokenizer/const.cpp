// The keyword tables, and the way back from a TextScan to text. The tables
// are one-based: a token's code bytes are its group and its slot here, so
// their order is part of the stored program format and never changes.
#include "tokenizer/const.h"

#include <cassert>

namespace {

// A decoded line is a text of the usual length limit.
constexpr std::size_t kMaxDecodedLen = 255;

// Short name for an empty slot, so that the tables below read as tables.
constexpr std::string_view N = kNoWord;

}  // namespace

// Element 0 of every table is unused; the comments give the slots of a row.
const std::array<std::string_view, 18> gCmdCmdWord{
    N,
    "run",     "stop",     "end",  "list", "new",     "bye", "trace",    "untrace", "break",  // 1-9
    "unbreak", "continue", "info", "help", "compile", "",    "ClearVar", "execute",           // 10-17
};

const std::array<std::string_view, 23> gCmdStmtWord{
    N,
    "if",     "then", "else",   "for",  "to",   "step",    "next",  "on",    "goto", "gosub",  // 1-10
    "return", "call", "sub",    "subend", "rem", "let",    "randomize", "pause", "data", "read",  // 11-20
    "restore", "const",                                                                       // 21-22
};

const std::array<std::string_view, 63> gCmdFuncWord{
    N,
    "pos",   "len",   "asc",   "chr$",  "str$",  "tohex$", "val",   "left$", "right$", "mid$",   // 1-10
    "key$",  "rpt$",  N,       N,       N,       N,        N,       N,       N,        "abs",    // 11-20
    "rnd",   "pi",    "sin",   "asin",  "asinh", "sinh",   "cos",   "acos",  "acosh",  "cosh",   // 21-30
    "tan",   "atan",  "atanh", "tanh",  "int",   "Round",  "Frac",  "exp",   "ln",     "log",    // 31-40
    "sgn",   "sqr",   N,       N,       N,       N,        N,       N,       N,        N,        // 41-50
    N,       N,       N,       N,       N,       N,        N,       N,       N,        N,        // 51-60
    "ScrCurPosX", "ScrCurPosY",                                                                  // 61-62
};

const std::array<std::string_view, 13> gCmdIOWord{
    N,
    "save",       "load",     "savebin",  "loadbin", "dir", N, N, N, N,  // 1-9
    "filedelete", "filecopy", "filemove",                                // 10-12
};

const std::array<std::string_view, 9> gCmdTxtWord{
    N, "input", "print", "ScrClear", "ScrColor", "ScrCurPos", "ScrBChar", "ScrVCHar", "ScrHChar",
};

const std::array<std::string_view, 32> gCmdGrpWord{
    N,
    N,    N,    N,     N,     N,    N,     N, N, N, N,     // 1-10
    N,    N,    N,     N,     N,    N,     N, N, N, "<=",  // 11-20
    ">=", "<>", "mod", "and", "or", "xor", N, N, N, N,     // 21-30
    N,                                                     // 31
};

// Looks a slot up in one table, kNoWord when it is out of range.
template <std::size_t Size>
static std::string_view SlotText(const std::array<std::string_view, Size>& table, uint8_t slot) {
    return slot >= 1 && slot < Size ? table[slot] : kNoWord;
}

// The text of keyword (group, slot), as its table writes it.
std::string_view KeywordText(uint8_t group, uint8_t slot) {
    switch (group) {
        case tsc_Command: return SlotText(gCmdCmdWord, slot);
        case tsc_Statement: return SlotText(gCmdStmtWord, slot);
        case tsc_Function: return SlotText(gCmdFuncWord, slot);
        case tsc_FileIO: return SlotText(gCmdIOWord, slot);
        case tsc_Console: return SlotText(gCmdTxtWord, slot);
        default: return kNoWord;
    }
}

namespace {

// Walks a TextScan token by token. A token cut short by the end of the input
// (a marker without its slot, a reference or literal shorter than its length
// byte says) yields what is there and ends the walk.
class tDecoder {
public:
    tDecoder(std::string_view ts, void (*on_system_byte)(uint8_t)) : fTs(ts), fOnSystemByte(on_system_byte) {}

    // Decodes the whole input.
    std::string Run() {
        // The walk goes on past the limit so that every system byte is still
        // reported; only the text is cut.
        while (fPos < fTs.size()) Step();
        if (fOut.size() > kMaxDecodedLen) fOut.resize(kMaxDecodedLen);
        return std::move(fOut);
    }

private:
    uint8_t At(std::size_t i) const { return static_cast<uint8_t>(fTs[i]); }
    // Bytes available from position i on, at most n.
    std::string_view Take(std::size_t i, std::size_t n) const {
        return i < fTs.size() ? fTs.substr(i, n) : std::string_view{};
    }

    // Decodes the token at fPos and moves past it.
    void Step() {
        uint8_t b = At(fPos);
        if (b >= tsc_Command && b <= tsc_Console) {
            DecodeKeyword(b);
        } else if (b == tsc_Variable) {
            DecodeVariable();
        } else if (b < 32) {
            if (fOnSystemByte) fOnSystemByte(b);
            fOut += gCmdGrpWord[b];  // slot 0 holds kNoWord as well
            fPos += 1;
        } else if (b == tsc_String) {
            DecodeLiteral();
        } else {
            fOut += static_cast<char>(b);
            fPos += 1;
        }
    }

    // Group byte, slot byte.
    void DecodeKeyword(uint8_t group) {
        if (fPos + 1 >= fTs.size()) {
            fPos = fTs.size();
            return;
        }
        fOut += KeywordText(group, At(fPos + 1));
        fPos += 2;
    }

    // 19, type, n, n name bytes; "$" after a string variable's name.
    void DecodeVariable() {
        if (fPos + 2 >= fTs.size()) {
            fPos = fTs.size();
            return;
        }
        uint8_t type = At(fPos + 1);
        std::size_t n = At(fPos + 2);
        std::string_view name = Take(fPos + 3, n);
        fOut += name;
        if (type == 1) fOut += '$';
        fPos += 3 + n;
    }

    // 34, n, n text bytes, 34; the closing quote is passed over unexamined.
    void DecodeLiteral() {
        fOut += '"';
        if (fPos + 1 >= fTs.size()) {
            fPos = fTs.size();
            return;
        }
        std::size_t n = At(fPos + 1);
        std::string_view text = Take(fPos + 2, n);
        fOut += text;
        if (text.size() < n) {
            fPos = fTs.size();
            return;
        }
        fOut += '"';
        fPos += 3 + n;
    }

    std::string_view fTs;
    void (*fOnSystemByte)(uint8_t);
    std::size_t fPos = 0;
    std::string fOut;
};

}  // namespace

// Decodes a TextScan to text by the rules above; at most 255 characters.
std::string DecodeTextScan(std::string_view ts, void (*on_system_byte)(uint8_t)) {
    return tDecoder(ts, on_system_byte).Run();
}

// Each byte in decimal followed by one blank, cut at 255 characters.
std::string TextScanDump(std::string_view ts) {
    std::string out;
    out.reserve(ts.size() * 4);
    for (char c : ts) {
        out += std::to_string(static_cast<uint8_t>(c));
        out += ' ';
        if (out.size() >= kMaxDecodedLen) break;
    }
    if (out.size() > kMaxDecodedLen) out.resize(kMaxDecodedLen);
    assert(out.size() <= kMaxDecodedLen);
    return out;
}
