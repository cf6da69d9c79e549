// BASIC string values, the value stack through which every expression value
// reaches a statement, and tcScanner, the cursor over the tokenized line
// being executed (the end of the line reads as a blank).
#pragma once

#include "platform/real.h"
#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/func.h"
#include "platform/numconv.h"
#include "platform/shortstr.h"

enum tVariableTyp : int32_t { tVT_Number = 0, tVT_String = 1, tVT_Date = 2 };

// A BASIC string holds at most 80 characters: the width of a screen row.
constexpr uint32_t kMaxBasicString = 80;

struct tBasicString80 {
    uint32_t Len = 0;
    char Str[kMaxBasicString] = {};  // Str[0] is the first character
    std::string_view view() const { return {Str, Len}; }
};

// The text must be at most 80 characters (longer texts are cut at 80).
tBasicString80 Conv_StrToBStr80(std::string_view text);
std::string Conv_BStr80ToStr(const tBasicString80& value);
// Appends b to a; over 80 characters reports err_StringOverflow and leaves a.
void cat(tBasicString80& bstra, const tBasicString80& bstrb);
// Sets value to text (cut at 80) without zero-filling the unused positions:
// the hot-path form of Conv_StrToBStr80 for a value that is written in place.
void SetBStr80(tBasicString80& value, std::string_view text);

struct tStackValue {
    tVariableTyp Typ = tVT_Number;
    tReal Int = 0;
    tBasicString80 BStr;
};

// Ten entries, indexed 1..10 (entry 0 is unused); gTop entries are in use.
constexpr int16_t kValueStackSize = 10;
extern tStackValue gStackValue[kValueStackSize + 1];
extern int16_t gTop;
// The highest entry written by a push since the stack was last cleared, so
// that clearing touches only the entries a line has used.
extern int16_t gStackUsed;

// Empties the value stack before a line. Every entry used since the last
// clear becomes the number 0 with an empty string (the characters behind an
// empty string are never read); the entries above were not touched and are
// still clear. Inline: it runs before every line.
inline void ClearValueStack() {
    for (int16_t i = 0; i <= gStackUsed; ++i) {
        gStackValue[i].Typ = tVT_Number;
        gStackValue[i].Int = 0;
        gStackValue[i].BStr.Len = 0;
    }
    gStackUsed = 0;
    gTop = 0;
}

// Reads the number literal that starts at the 1-based position pos of text
// (digits and ".", then "E" and digits when a digit follows the E) and
// moves pos past it. Without a digit at pos: NotANumber, pos unchanged. A
// literal that does not convert: Unconvertible (value 0), pos past it.
enum class tNumberScan { Ok, NotANumber, Unconvertible };
tNumberScan ScanNumberText(std::string_view text, uint32_t& pos, tReal& value);

// Writes the executed form of a stored line into `out`: its number, one
// blank and its whole text. The one place that builds it: the program
// store's getCurProgramLineTextScan and the scanner's SetPrgmLine use it.
void WriteExecutedForm(int32_t ProgramLineNr, std::string_view TextScan, tExecText& out);

class tcScanner {
public:
    // Points the scanner at a copy of Value. Value may be the scanner's own
    // buffer, filled by SetPrgmLine.
    void SetPrgm(std::string_view Value) {
        if (LogOn()) LogPrgm(Value);
        fLinePos = 1;
        if (Value.data() != fPrgm.data()) fPrgm.assign(Value);  // in place: no temporary 256-byte string
        fPrgmLen = static_cast<int16_t>(fPrgm.size());
    }
    // Points the scanner at a copy of Value from the 1-based position pos
    // on, without a trace line: for reading a stored line's parts with the
    // statements' own routines outside a run (RENUM's references).
    void SetPrgmAt(std::string_view Value, uint32_t pos) {
        fPrgm.assign(Value);
        fPrgmLen = static_cast<int16_t>(fPrgm.size());
        fLinePos = pos;
    }
    // The 1-based position of the next character.
    uint32_t GetLinePos() const { return fLinePos; }
    // Fills the scanner's buffer with the executed form of a stored line
    // (its number, one blank, its whole text) without pointing
    // the scanner at it yet; SetPrgm(fPrgm) does that.
    void SetPrgmLine(int32_t ProgramLineNr, std::string_view TextScan) {
        WriteExecutedForm(ProgramLineNr, TextScan, fPrgm);
    }

    bool GetEndOfLine() const { return fLinePos > static_cast<uint32_t>(fPrgmLen); }
    char GetCharCur() const { return GetEndOfLine() ? ' ' : fPrgm[fLinePos - 1]; }
    char GetCharacter() {
        if (GetEndOfLine()) return ' ';
        return fPrgm[fLinePos++ - 1];
    }
    bool CheckNextCharacter(char c) {
        if (GetCharCur() != c) return false;
        GetCharacter();
        return true;
    }
    // (The skips work on locals: a store through a char pointer could alias
    // the fields, and the compiler would reload them for every byte.)
    void SkipSpaces() {
        const char* text = fPrgm.data();  // text[pos - 1] is the byte at 1-based pos
        const auto len = static_cast<uint32_t>(fPrgmLen);
        uint32_t pos = fLinePos;
        while (pos <= len && text[pos - 1] == ' ') ++pos;
        fLinePos = pos;
    }
    // Skips decimal digits (the line number in front of an executed line).
    void SkipDigits() {
        const char* text = fPrgm.data();
        const auto len = static_cast<uint32_t>(fPrgmLen);
        uint32_t pos = fLinePos;
        while (pos <= len && text[pos - 1] >= '0' && text[pos - 1] <= '9') ++pos;
        fLinePos = pos;
    }
    // The len bytes from position pos on (fewer at the end of the line).
    std::string_view TextAt(uint32_t pos, uint32_t len) const {
        uint32_t rest = pos > static_cast<uint32_t>(fPrgmLen) ? 0 : static_cast<uint32_t>(fPrgmLen) - pos + 1;
        return std::string_view(fPrgm.data() + (rest ? pos - 1 : 0), len < rest ? len : rest);
    }
    // The len bytes from the current position (fewer at the end of the line);
    // the position moves by len even past the end. The view lives until the
    // next SetPrgm.
    std::string_view GetString(uint32_t len) {
        std::string_view s = TextAt(fLinePos, len);
        fLinePos += len;
        return s;
    }
    // An unsigned decimal integer; err_NumberExpected (0, no move) without a
    // digit, err_LineNumberTooLarge (0) beyond 2147483647.
    int32_t GetInt();
    // GetInt without the report: no_Error and the number, or the error
    // GetInt reports (n is then 0).
    tErrorCode ScanInt(int32_t& n);
    // A number literal: digits and ".", then an exponent ("E" and digits);
    // err_NumberExpected (0, no move) without a leading digit.
    tReal GetNumber() {
        tReal value = 0;
        ReadNumber(value);
        return value;
    }
    // GetNumber that tells whether a number was read (false after a report).
    // A literal of one digit, the commonest, is read here.
    bool ReadNumber(tReal& value) {
        SkipSpaces();
        const char* text = fPrgm.data();  // text[pos - 1] is the byte at 1-based pos
        const auto len = static_cast<uint32_t>(fPrgmLen);
        const uint32_t pos = fLinePos;
        if (pos <= len && IsDigit(text[pos - 1]) && (pos == len || !IsNumberChar(text[pos]))) {
            value = text[pos - 1] - '0';
            fLinePos = pos + 1;
            return true;
        }
        return ScanNumber(value);
    }
    bool GetEndOfStatement() {
        SkipSpaces();
        return GetEndOfLine() || fPrgm[fLinePos - 1] == ':';
    }

    uint32_t fLinePos = 1;  // 1-based
    tExecText fPrgm;
    int16_t fPrgmLen = 0;

private:
    // The trace line of SetPrgm: the bytes in decimal.
    static void LogPrgm(std::string_view Value);
    // A character that continues a number literal after a digit.
    static bool IsNumberChar(char c) { return IsDigit(c) || c == '.' || c == 'E'; }
    // Reads the literal at fLinePos; ReadNumber's slow part.
    bool ScanNumber(tReal& value);
};

extern tcScanner* gScanner;
