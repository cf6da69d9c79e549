// BASIC string values, the value stack through which every expression value
// reaches a statement, and tcScanner, the cursor over the tokenized line
// being executed (the end of the line reads as a blank).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
    long double Int = 0;
    tBasicString80 BStr;
};

// Ten entries, indexed 1..10 (entry 0 is unused); gTop entries are in use.
constexpr int16_t kValueStackSize = 10;
extern tStackValue gStackValue[kValueStackSize + 1];
extern int16_t gTop;
// The highest entry written by a push since the stack was last cleared, so
// that clearing touches only the entries a line has used.
extern int16_t gStackUsed;

// Empties the value stack before a line.
void ClearValueStack();

class tcScanner {
public:
    void SetPrgm(std::string_view Value);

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
    void SkipSpaces() {
        while (!GetEndOfLine() && fPrgm[fLinePos - 1] == ' ') ++fLinePos;
    }
    // The len bytes from the current position (fewer at the end of the line);
    // the position moves by len even past the end. The view lives until the
    // next SetPrgm.
    std::string_view GetString(uint32_t len) {
        uint32_t rest = GetEndOfLine() ? 0 : static_cast<uint32_t>(fPrgmLen) - fLinePos + 1;
        std::string_view s(fPrgm.data() + (rest ? fLinePos - 1 : 0), len < rest ? len : rest);
        fLinePos += len;
        return s;
    }
    // An unsigned decimal integer; err_NumberExpected (0, no move) without a
    // digit, err_LineNumberTooLarge (0) beyond 2147483647.
    int32_t GetInt();
    // A number literal: digits and ".", then an exponent ("E" and digits);
    // err_NumberExpected (0, no move) without a leading digit.
    long double GetNumber() {
        long double value = 0;
        ReadNumber(value);
        return value;
    }
    // GetNumber that tells whether a number was read (false after a report).
    bool ReadNumber(long double& value);
    bool GetEndOfStatement() {
        SkipSpaces();
        return GetEndOfLine() || fPrgm[fLinePos - 1] == ':';
    }

    uint32_t fLinePos = 1;  // 1-based
    tShortString fPrgm;
    int16_t fPrgmLen = 0;
};

extern tcScanner* gScanner;
