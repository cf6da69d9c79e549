// The text scanner: splits one source line into words, literals and
// separators, takes a leading number as the line number, and encodes the rest
// as a TextScan (keyword codes, variable references, literals, separators).
#include "platform/real.h"
#include "tokenizer/textscanner.h"

#include <algorithm>
#include <array>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <vector>

#include "diagnostics/func.h"
#include "platform/numconv.h"
#include "tokenizer/const.h"

namespace {

// A source line holds at most this many characters; the rest is ignored.
constexpr std::size_t kMaxTextLen = 255;
// No keyword is longer than this, so longer words skip the lookup.
constexpr std::size_t kMaxKeywordLen = 10;

// The characters that end a word.
constexpr std::array<bool, 256> kStmtEnd = [] {
    std::array<bool, 256> t{};
    for (char c : std::string_view("\n\r \"()*+,-/:;<=>^")) t[static_cast<unsigned char>(c)] = true;
    return t;
}();

char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// One recognisable word in capitals with its code (one or two bytes).
struct tKeywordCode {
    std::string word;
    char code[2];
    uint8_t len;
};

// Adds every slot with text of one group's table.
template <std::size_t Size>
void AddGroup(std::vector<tKeywordCode>& out, const std::array<std::string_view, Size>& table, uint8_t group) {
    for (std::size_t slot = 1; slot < Size; ++slot) {
        std::string_view text = table[slot];
        if (text.empty() || text == kNoWord) continue;
        assert(text.size() <= kMaxKeywordLen);
        std::string word(text);
        for (char& c : word) c = ToUpperAscii(c);
        out.push_back({std::move(word), {static_cast<char>(group), static_cast<char>(slot)}, 2});
    }
}

// Every keyword, grouped by the first character of its capitalised text
// (in the order of those characters), built once from the tables. A lookup
// compares only within one group, so the words of a group need no order:
// one counting pass places them, which costs the start far less than a sort.
const std::vector<tKeywordCode>& KeywordIndex() {
    static const std::vector<tKeywordCode> index = [] {
        std::vector<tKeywordCode> v;
        v.reserve(gCmdCmdWord.size() + gCmdStmtWord.size() + gCmdFuncWord.size() + gCmdIOWord.size() +
                  gCmdTxtWord.size() + 5);
        AddGroup(v, gCmdCmdWord, tsc_Command);
        AddGroup(v, gCmdStmtWord, tsc_Statement);
        AddGroup(v, gCmdFuncWord, tsc_Function);
        AddGroup(v, gCmdIOWord, tsc_FileIO);
        AddGroup(v, gCmdTxtWord, tsc_Console);
        for (uint8_t op : {tsc_Mod, tsc_And, tsc_Or, tsc_Xor}) {
            std::string word;
            for (char c : gCmdGrpWord[op]) word += ToUpperAscii(c);
            v.push_back({word, {static_cast<char>(op), ' '}, 1});
        }
        v.push_back({"?", {static_cast<char>(tsc_Console), static_cast<char>(kw::Print)}, 2});
        auto first = [](const tKeywordCode& k) { return static_cast<uint8_t>(k.word[0]); };
        std::array<std::size_t, 257> at{};
        for (const tKeywordCode& k : v) ++at[first(k) + 1u];
        for (std::size_t c = 0; c < 256; ++c) at[c + 1] += at[c];
        std::vector<tKeywordCode> grouped(v.size());
        for (tKeywordCode& k : v) grouped[at[first(k)]++] = std::move(k);
        // No word twice (within its group, where a second one would hide).
        assert(std::all_of(grouped.begin(), grouped.end(), [&](const tKeywordCode& k) {
            return std::count_if(grouped.begin(), grouped.end(),
                                 [&](const tKeywordCode& o) { return o.word == k.word; }) == 1;
        }));
        return grouped;
    }();
    return index;
}

// Where the keywords of each first character begin in the index
// (those of character c are [start[c], start[c + 1])): a lookup compares
// only the few words that begin alike, and of those only the ones of the
// same length.
const std::array<uint16_t, 257>& KeywordStarts() {
    static const std::array<uint16_t, 257> starts = [] {
        std::array<uint16_t, 257> s{};
        const auto& index = KeywordIndex();
        std::size_t k = 0;
        for (int c = 0; c < 256; ++c) {
            s[static_cast<std::size_t>(c)] = static_cast<uint16_t>(k);
            while (k < index.size() && static_cast<uint8_t>(index[k].word[0]) == c) ++k;
        }
        s[256] = static_cast<uint16_t>(k);
        return s;
    }();
    return starts;
}

// The code of a capitalised word, or null when it is no keyword.
const tKeywordCode* LookupKeyword(std::string_view word) {
    if (word.empty() || word.size() > kMaxKeywordLen) return nullptr;
    const auto& index = KeywordIndex();
    const auto& starts = KeywordStarts();
    const auto first = static_cast<uint8_t>(word[0]);
    for (std::size_t k = starts[first]; k < starts[first + 1u]; ++k)
        if (index[k].word.size() == word.size() && index[k].word == word) return &index[k];
    return nullptr;
}

std::string Code(char c) { return std::to_string(static_cast<uint8_t>(c)); }

}  // namespace

// An empty scanner: no token, no line number, an empty TextScan.
tcTextScanner::tcTextScanner() {
    fCurToken.clear();
    fCurTokenTyp = tTknTyp_None;
    SetText("");
}

// Takes a new line and tokenizes it.
void tcTextScanner::SetText(std::string_view text) {
    if (LogOn()) PrintLog("TextScanner.SetText:" + std::string(text));
    gError = false;
    const bool long_text = text.size() > kMaxTextLen;
    if (long_text) text = text.substr(0, kMaxTextLen);
    std::fill(std::begin(fText), std::end(fText), '\0');
    std::copy(text.begin(), text.end(), fText);
    fLenText = static_cast<int32_t>(text.size());
    fProgLineNr = 0;
    fCurTextPos = 1;
    fCurTokenLen = 0;
    fProgTextScan.clear();
    fScanFull = false;
    fDroppedBytes = 0;
    if (fLenText > 0) Scan();
    fCut = long_text || fScanFull;
}

// The line loop: the line number first, then every token appended in order.
void tcTextScanner::Scan() {
    if (LogOn()) PrintLog("tcTextScanner.Scan:" + std::string(fText, static_cast<std::size_t>(fLenText)));
    fProgTextScan.clear();
    fScanFull = false;
    int32_t token_count = 0;
    do {
        ++token_count;
        NextToken();
        if (token_count == 1 && fCurTokenTyp == tTknTyp_Number && TakeLineNumber()) {
            if (gError) break;
            continue;
        }
        AppendToken();
        if (fCurTokenEndChar != '\0') AppendWhole(std::string_view(&fCurTokenEndChar, 1));
        if (LogOn()) LogToken();
    } while (fCurTextPos <= fLenText);
    if (LogOn()) PrintLog("ScanLine:" + TextScanDump(fProgTextScan.view()));
}

// A whole first number is the line number; false when it has a fraction.
// A number beyond the signed 32-bit range (one beyond the range of numbers
// too) is reported and ends the scan.
bool tcTextScanner::TakeLineNumber() {
    tReal v = fCurTokenNum;
    if (std::isnan(v) || (std::isfinite(v) && std::truncl(v) != v)) return false;
    if (v > static_cast<tReal>(std::numeric_limits<int32_t>::max())) {
        PrintError(err_LineNumberTooLarge, "");
        fProgTextScan.clear();
        return true;
    }
    fProgLineNr = static_cast<int32_t>(v);
    return true;
}

// Appends the current token: a keyword's code, a variable reference, or a
// number or literal as it stands. An empty word adds nothing.
void tcTextScanner::AppendToken() {
    switch (fCurTokenTyp) {
        case tTknTyp_Statement:
            if (fCurTokenLen == 0) return;
            if (FindStmt())
                AppendWhole(std::string_view(fCurStmtTxt, fCurStmtLen));
            else
                Scan_Variable();
            return;
        case tTknTyp_Number:
        case tTknTyp_Text:
            AppendWhole(fCurToken);
            return;
        default:
            return;
    }
}

// Appends bytes when all of them fit; otherwise drops them and everything
// that follows on this line.
void tcTextScanner::AppendWhole(std::string_view bytes) {
    if (fScanFull || bytes.size() > fProgTextScan.room()) {
        fScanFull = true;
        fDroppedBytes += bytes.size();
        return;
    }
    fProgTextScan.append(bytes);
}

// The trace line of one token: its text, its end character, the keyword code.
void tcTextScanner::LogToken() const {
    PrintLog("T=" + fCurToken + "/" + Code(fCurTokenEndChar) + ", CST=" + Code(fCurStmtTxt[0]) + "/" +
             Code(fCurStmtTxt[1]));
}

// Reads the next token at fCurTextPos into the current-token fields.
void tcTextScanner::NextToken() {
    fCurTokenEndChar = '\0';
    fCurToken.clear();
    fCurTokenNum = 0;
    while (CharAt(fCurTextPos) == ' ') ++fCurTextPos;
    if (CharAt(fCurTextPos) == '"')
        ReadLiteral();
    else
        ReadWord();
    CombineOperator();
    fCurTokenLen = static_cast<int16_t>(fCurToken.size());
}

// A string literal, encoded as quote, length, text, quote. Without a closing
// quote the literal runs to the end of the line.
void tcTextScanner::ReadLiteral() {
    fCurTokenTyp = tTknTyp_Text;
    fCurToken = "\"?";
    ++fCurTextPos;
    int32_t start = fCurTextPos;
    while (fCurTextPos <= fLenText && CharAt(fCurTextPos) != '"') ++fCurTextPos;
    fCurToken.append(fText + start - 1, static_cast<std::size_t>(fCurTextPos - start));
    fCurToken[1] = static_cast<char>(fCurTextPos - start);
    fCurToken += '"';
    if (fCurTextPos <= fLenText) ++fCurTextPos;  // the closing quote
    char ch = CharAt(fCurTextPos);
    if (fCurTextPos <= fLenText && ch != '"' && IsStmtEnd(ch)) {
        fCurTokenEndChar = ch;
        ++fCurTextPos;
    }
}

// A word in capitals up to its separator; a word with the shape of a
// decimal number becomes a number. One beyond the range of numbers stays a
// number too (its value infinite here), so that evaluating it reports the
// conversion error instead of reading a variable of that name.
void tcTextScanner::ReadWord() {
    fCurTokenTyp = tTknTyp_Statement;
    while (fCurTextPos <= fLenText && !IsStmtEnd(CharAt(fCurTextPos))) {
        fCurToken += ToUpperAscii(CharAt(fCurTextPos));
        ++fCurTextPos;
    }
    char ch = CharAt(fCurTextPos);
    if (fCurTextPos <= fLenText && ch != '"') {
        fCurTokenEndChar = ch;
        ++fCurTextPos;
    }
    if (fCurToken.empty()) return;
    char first = fCurToken[0];
    tReal value = 0;
    if (!((first >= '0' && first <= '9') || first == '.')) return;
    if (StrToFloat(fCurToken, value)) {
        fCurTokenNum = value;
        fCurTokenTyp = tTknTyp_Number;
    } else if (IsNumberWord(fCurToken)) {
        fCurTokenNum = std::numeric_limits<tReal>::infinity();
        fCurTokenTyp = tTknTyp_Number;
    }
}

// Joins "<=", "<>" and ">=" into their one-byte operator codes.
void tcTextScanner::CombineOperator() {
    char next = CharAt(fCurTextPos);
    char combined = '\0';
    if (fCurTokenEndChar == '<' && next == '=') combined = static_cast<char>(tsc_LessEqual);
    else if (fCurTokenEndChar == '<' && next == '>') combined = static_cast<char>(tsc_NotEqual);
    else if (fCurTokenEndChar == '>' && next == '=') combined = static_cast<char>(tsc_GreaterEqual);
    if (combined == '\0') return;
    fCurTokenEndChar = combined;
    ++fCurTextPos;
}

// True for the characters that end a word.
bool tcTextScanner::IsStmtEnd(char ch) { return kStmtEnd[static_cast<uint8_t>(ch)]; }

// Looks the current word up among the keywords and sets fCurStmtTxt.
bool tcTextScanner::FindStmt() {
    fCurStmtTxt[0] = fCurStmtTxt[1] = ' ';
    fCurStmtLen = 0;
    if (const tKeywordCode* k = LookupKeyword(fCurToken)) {
        fCurStmtTxt[0] = k->code[0];
        fCurStmtTxt[1] = k->code[1];
        fCurStmtLen = k->len;
    }
    if (LogOn()) PrintLog("Statement:" + Code(fCurStmtTxt[0]) + " / " + Code(fCurStmtTxt[1]));
    return fCurStmtLen != 0;
}

// Appends the current word as a variable reference: 19, type, length, name
// (a trailing "$" makes a string variable and is not part of the name).
void tcTextScanner::Scan_Variable() {
    if (LogOn()) PrintLog("Variable:" + fCurToken);
    fCurTokenTyp = tTknTyp_Variable;
    std::string_view name = fCurToken;
    uint8_t type = 0;
    if (!name.empty() && name.back() == '$') {
        type = 1;
        name.remove_suffix(1);
    }
    assert(name.size() <= kMaxTextLen);
    char ref[3 + kMaxTextLen];
    ref[0] = static_cast<char>(tsc_Variable);
    ref[1] = static_cast<char>(type);
    ref[2] = static_cast<char>(name.size());
    std::copy(name.begin(), name.end(), ref + 3);
    AppendWhole(std::string_view(ref, 3 + name.size()));
}
