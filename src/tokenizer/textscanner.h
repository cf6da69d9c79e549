// tcTextScanner: turns one line of source text into its line number and its
// TextScan. Every input gives a result; nothing is reported except a first
// number too large for a line number.
#pragma once

#include "platform/real.h"
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/shortstr.h"

enum tTknTyp : uint8_t {
    tTknTyp_None = 0,
    tTknTyp_Statement = 1,
    tTknTyp_Number = 2,
    tTknTyp_Text = 3,
    tTknTyp_Variable = 4,
};

class tcTextScanner {
public:
    tcTextScanner();

    // Clears gError, then tokenizes `text` (at most 255 characters are used).
    void SetText(std::string_view text);
    // The scan through the general path even without the trace log: every
    // word through the number reader and the sorted keyword index, as the
    // quick scan must match byte for byte. For tests that compare the two.
    static inline bool sPlainScan = false;
    // The bytes the last SetText's TextScan would have needed had nothing
    // been dropped at its 255 bytes.
    std::size_t ScanLength() const { return fProgTextScan.size() + fDroppedBytes; }

    int32_t fProgLineNr = 0;     // the line number found, 0 when none
    tTextScan fProgTextScan;     // the tokenized rest of the line
    bool fCut = false;  // the last SetText dropped text beyond 255 characters or tokens beyond the TextScan's 255 bytes

private:
    void Scan();
    void ScanQuick(std::string_view text);
    bool Room(std::size_t size);
    void NextToken();
    static bool IsStmtEnd(char ch);
    bool FindStmt();
    void Scan_Variable();

    // The character at 1-based position pos; a zero byte past the text.
    char CharAt(int32_t pos) const { return pos >= 1 && pos <= fLenText ? fText[pos - 1] : '\0'; }
    void ReadLiteral();
    void ReadWord();
    void CombineOperator();
    bool TakeLineNumber();
    void AppendToken();
    void AppendWhole(std::string_view bytes);
    void LogToken() const;

    char fText[256] = {};  // zero-filled behind the text
    // The quick scan's current word in capitals; the bytes behind it are
    // left from earlier words (never read as part of this one), and the
    // slack lets the keyword lookup load whole words past a short word.
    char fWord[256 + 16] = {};
    int32_t fLenText = 0;
    int32_t fCurTextPos = 1;  // 1-based
    std::string fCurToken;    // a literal here may pass 255 bytes (it is then dropped)
    tReal fCurTokenNum = 0;
    char fCurTokenEndChar = 0;
    tTknTyp fCurTokenTyp = tTknTyp_None;
    int16_t fCurTokenLen = 0;
    char fCurStmtTxt[2] = {' ', ' '};
    uint8_t fCurStmtLen = 0;  // 0 (no keyword), 1 or 2 bytes
    // Set once a token did not fit the 255 bytes: it and all later tokens
    // are dropped, so the line never ends inside a reference or a literal.
    bool fScanFull = false;
    std::size_t fDroppedBytes = 0;  // of the tokens dropped so
};
