// The text scanner: splits one source line into words, literals and
// separators, takes a leading number as the line number, and encodes the rest
// as a TextScan (keyword codes, variable references, literals, separators).
#include "platform/real.h"
#include "tokenizer/textscanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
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

constexpr char ToUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// For the quick scan: each character of a word in capitals, -1 for the
// characters that end a word.
constexpr std::array<int16_t, 256> kWordChar = [] {
    std::array<int16_t, 256> t{};
    for (int c = 0; c < 256; ++c)
        t[static_cast<std::size_t>(c)] =
            kStmtEnd[static_cast<std::size_t>(c)] ? int16_t{-1} : static_cast<uint8_t>(ToUpperAscii(static_cast<char>(c)));
    return t;
}();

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

// The bytes of a word of 1 to kMaxKeywordLen characters as two integers,
// read from a buffer with at least kMaxKeywordLen bytes from `w` on: what
// lies past the word is masked off, so that equal words give equal keys.
struct tWordKey {
    uint64_t Low = 0;   // bytes 0-7
    uint16_t High = 0;  // bytes 8-9
    uint8_t Len = 0;    // 0: an empty slot
    bool operator==(const tWordKey&) const = default;
};
static_assert(kMaxKeywordLen == 10, "tWordKey holds ten bytes");

tWordKey MakeWordKey(const char* w, std::size_t n) {
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    constexpr bool kLittle = std::endian::native == std::endian::little;
    tWordKey key;
    std::memcpy(&key.Low, w, 8);
    std::memcpy(&key.High, w + 8, 2);
    if (n < 8) {
        const uint64_t keep = (uint64_t{1} << (8 * n)) - 1;
        key.Low &= kLittle ? keep : ~(~uint64_t{0} >> (8 * n));
    }
    if (n <= 8)
        key.High = 0;
    else if (n == 9)
        key.High &= kLittle ? uint16_t{0x00FF} : uint16_t{0xFF00};
    key.Len = static_cast<uint8_t>(n);
    return key;
}

// The keywords by a hash of their bytes: one or two slots to look at
// instead of every keyword with the same first character. Built from the
// sorted index, so that both find the same code for every word.
class tKeywordHash {
public:
    tKeywordHash() {
        assert(KeywordIndex().size() * 2 <= fSlots.size());
        for (const tKeywordCode& k : KeywordIndex()) {
            char padded[kMaxKeywordLen] = {};
            std::memcpy(padded, k.word.data(), k.word.size());
            const tWordKey key = MakeWordKey(padded, k.word.size());
            std::size_t i = Slot(key);
            while (fSlots[i].Key.Len != 0) i = (i + 1) & kMask;
            fSlots[i] = {key, &k};
            fLengths[static_cast<uint8_t>(k.word[0])] |= static_cast<uint16_t>(1u << k.word.size());
        }
    }
    // The code of the capitalised word at w (n characters), or null.
    const tKeywordCode* Find(const char* w, std::size_t n) const {
        if (n == 0 || n > kMaxKeywordLen) return nullptr;
        // Most names have no keyword of their first letter and length.
        if (((static_cast<unsigned>(fLengths[static_cast<uint8_t>(w[0])]) >> n) & 1u) == 0) return nullptr;
        const tWordKey key = MakeWordKey(w, n);
        for (std::size_t i = Slot(key); fSlots[i].Key.Len != 0; i = (i + 1) & kMask)
            if (fSlots[i].Key == key) return fSlots[i].Code;
        return nullptr;
    }

private:
    static constexpr std::size_t kBits = 9;  // 512 slots for about 130 words
    static constexpr std::size_t kMask = (std::size_t{1} << kBits) - 1;
    static std::size_t Slot(const tWordKey& key) {
        const uint64_t h = (key.Low ^ (uint64_t{key.High} << 48 | uint64_t{key.Len} << 40)) * 0x9E3779B97F4A7C15u;
        return static_cast<std::size_t>(h >> (64 - kBits));
    }
    struct tSlot {
        tWordKey Key;
        const tKeywordCode* Code = nullptr;
    };
    std::array<tSlot, kMask + 1> fSlots{};
    // For each first character, bit n is set when a keyword of n characters begins with it.
    std::array<uint16_t, 256> fLengths{};
};

const tKeywordHash& KeywordHash() {
    static const tKeywordHash hash;
    return hash;
}

bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// The separator that ends a token, with the character after it (at p)
// joined into "<=", "<>" or ">=" when they make one (p then moves past it).
inline char JoinOperator(char sep, const char*& p, const char* end) {
    if (p == end || (sep != '<' && sep != '>')) return sep;
    if (sep == '<' && *p == '=') return ++p, static_cast<char>(tsc_LessEqual);
    if (sep == '<' && *p == '>') return ++p, static_cast<char>(tsc_NotEqual);
    if (sep == '>' && *p == '=') return ++p, static_cast<char>(tsc_GreaterEqual);
    return sep;
}

// Copies a word into the TextScan: names and numbers are mostly a byte or
// a few, for which a plain loop beats the general copy.
inline void CopyWord(char* dst, const char* src, std::size_t n) {
    if (n > 8) return CopyBytes(dst, src, n);
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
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
    fProgLineNr = 0;
    fProgTextScan.clear();
    fScanFull = false;
    fDroppedBytes = 0;
    if (!text.empty() && !sPlainScan && !LogOn()) {
        ScanQuick(text);
    } else {
        std::fill(std::begin(fText), std::end(fText), '\0');
        std::copy(text.begin(), text.end(), fText);
        fLenText = static_cast<int32_t>(text.size());
        fCurTextPos = 1;
        fCurTokenLen = 0;
        if (fLenText > 0) Scan();
    }
    fCut = long_text || fScanFull;
}

// The line loop of Scan in one pass over the text, without the trace log
// (Scan writes it) and with the common cases made cheap: a word is
// capitalised into fWord as it is read and looked up by its hash, a word of
// digits alone is a number without being converted (the value of a number
// counts only as the line number), and tokens are written straight into the
// TextScan. Everything it gives is what Scan gives for the same text.
void tcTextScanner::ScanQuick(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const tKeywordHash& keywords = KeywordHash();
    bool first = true;
    // The usual line number first, read where it stands: up to 9 digits
    // that make a whole word. It and the separator after it are not stored.
    while (p < end && *p == ' ') ++p;
    {
        const char* q = p;
        int64_t nr = 0;  // a tenth digit only says that the number is too long
        while (q < end && q - p < 10 && IsDigitChar(*q)) nr = nr * 10 + (*q++ - '0');
        if (q > p && q - p <= 9 && (q == end || kWordChar[static_cast<uint8_t>(*q)] < 0)) {
            fProgLineNr = static_cast<int32_t>(nr);
            first = false;
            p = q;
            if (p < end && *p != '"') {
                const char c = *p++;
                JoinOperator(c, p, end);
            }
        }
    }
    while (p < end) {
        // One look at the character a token begins with: a letter of a
        // word, a blank between tokens, a quote, or a separator.
        const char ch = *p;
        std::size_t n = 0;
        const char* literal = nullptr;
        char endChar = '\0';
        if (kWordChar[static_cast<uint8_t>(ch)] < 0) {
            if (ch == ' ') {
                ++p;
                continue;
            }
            ++p;
            if (ch != '"') {
                // An empty word: only the separator that ends it is stored.
                const char sep = JoinOperator(ch, p, end);
                first = false;
                if (Room(1)) fProgTextScan.push_back(sep);
                continue;
            }
            literal = p;
            while (p < end && *p != '"') ++p;
            n = static_cast<std::size_t>(p - literal);
            if (p < end) ++p;  // the closing quote
            if (p < end && *p != '"' && IsStmtEnd(*p)) endChar = *p++;
        } else {
            char* w = fWord;
            for (; p < end; ++p) {
                const int16_t c = kWordChar[static_cast<uint8_t>(*p)];
                if (c < 0) break;
                *w++ = static_cast<char>(c);
            }
            n = static_cast<std::size_t>(w - fWord);
            if (p < end && *p != '"') endChar = *p++;
        }
        endChar = JoinOperator(endChar, p, end);
        const bool isFirst = first;
        first = false;
        char* out = fProgTextScan.data() + fProgTextScan.size();
        if (literal) {
            if (Room(n + 3)) {
                out[0] = '"';
                out[1] = static_cast<char>(n);
                CopyBytes(out + 2, literal, n);
                out[n + 2] = '"';
                fProgTextScan.set_size(fProgTextScan.size() + n + 3);
            }
        } else if (n > 0) {
            const std::string_view word(fWord, n);
            bool number = false;
            if (IsDigitChar(fWord[0]) || fWord[0] == '.') {
                std::size_t d = 0;
                while (d < n && IsDigitChar(fWord[d])) ++d;
                const bool digits = d == n;
                if (digits && isFirst && n <= 9) {
                    // A line number within the 32-bit range: no conversion needed.
                    int32_t nr = 0;
                    for (std::size_t i = 0; i < n; ++i) nr = nr * 10 + (fWord[i] - '0');
                    fProgLineNr = nr;
                    continue;
                }
                tReal value = 0;
                if (digits && !isFirst) {
                    number = true;
                } else if (StrToFloat(word, value)) {
                    number = true;
                } else if (IsNumberWord(word)) {
                    number = true;
                    value = std::numeric_limits<tReal>::infinity();
                }
                if (number && isFirst) {
                    fCurTokenNum = value;
                    if (TakeLineNumber()) {
                        if (gError) break;
                        continue;
                    }
                }
            }
            if (number) {
                if (Room(n)) {
                    CopyWord(out, fWord, n);
                    fProgTextScan.set_size(fProgTextScan.size() + n);
                }
            } else if (const tKeywordCode* k = keywords.Find(fWord, n)) {
                if (Room(k->len)) {
                    out[0] = k->code[0];
                    if (k->len == 2) out[1] = k->code[1];
                    fProgTextScan.set_size(fProgTextScan.size() + k->len);
                }
            } else {
                // A variable reference: 19, type, length, name ("$" not in it).
                const bool isString = fWord[n - 1] == '$';
                const std::size_t len = n - (isString ? 1 : 0);
                if (Room(3 + len)) {
                    out[0] = static_cast<char>(tsc_Variable);
                    out[1] = static_cast<char>(isString ? 1 : 0);
                    out[2] = static_cast<char>(len);
                    CopyWord(out + 3, fWord, len);
                    fProgTextScan.set_size(fProgTextScan.size() + 3 + len);
                }
            }
        }
        if (endChar != '\0' && Room(1)) fProgTextScan.push_back(endChar);
    }
}

// True when `size` more bytes fit the TextScan; otherwise the token is
// dropped, and with it every later one (as AppendWhole does).
bool tcTextScanner::Room(std::size_t size) {
    if (fScanFull || size > fProgTextScan.room()) {
        fScanFull = true;
        fDroppedBytes += size;
        return false;
    }
    return true;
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
