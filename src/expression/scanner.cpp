// BASIC strings, the value stack and the line scanner's out-of-line parts:
// the string conversions and concatenation, clearing the stack, and reading
// integers and number literals from the tokenized line.
#include "platform/real.h"
#include "expression/scanner.h"

#include <charconv>
#include <cstring>

#include "diagnostics/func.h"
#include "platform/numconv.h"
#include "tokenizer/const.h"

tStackValue gStackValue[kValueStackSize + 1];
int16_t gTop = 0;
int16_t gStackUsed = kValueStackSize;  // nothing is known about the entries at start
tcScanner* gScanner = nullptr;

namespace {

// GetInt reads line numbers and counts; beyond this the value is refused.
constexpr int64_t kMaxScannedInt = 2147483647;
// A literal of at most this many digits and nothing else is an integer below
// 10^19 < 2^64, which the 80-bit real holds exactly: it needs no conversion.
constexpr uint32_t kMaxExactDigits = 19;

}  // namespace

// Builds a BASIC string with every unused position set to character 0.
tBasicString80 Conv_StrToBStr80(std::string_view text) {
    tBasicString80 value;  // zero-filled by its initialisers
    SetBStr80(value, text);
    return value;
}

// The significant characters of a BASIC string as ordinary text.
std::string Conv_BStr80ToStr(const tBasicString80& value) { return std::string(value.view()); }

// Writes text into value, cut at 80 characters. The text may be a part of
// value itself (left$, right$ and mid$ shorten their argument in place).
void SetBStr80(tBasicString80& value, std::string_view text) {
    value.Len = static_cast<uint32_t>(text.size() < kMaxBasicString ? text.size() : kMaxBasicString);
    CopyBytes(value.Str, text.data(), value.Len);  // (a part of value itself is allowed)
}

// Appends bstrb to bstra unless the result would pass 80 characters.
void cat(tBasicString80& bstra, const tBasicString80& bstrb) {
    if (bstra.Len + bstrb.Len > kMaxBasicString) {
        PrintError(err_StringOverflow, "");
        return;
    }
    if (bstrb.Len) std::memcpy(bstra.Str + bstra.Len, bstrb.Str, bstrb.Len);
    bstra.Len += bstrb.Len;
}

void tcScanner::LogPrgm(std::string_view Value) { PrintLog("tcScanner.SetPrgm:" + TextScanDump(Value)); }

// Writes "number blank text" straight into the buffer: the run loop's
// executed form with one copy of the text instead of two.
void WriteExecutedForm(int32_t ProgramLineNr, std::string_view TextScan, tExecText& exec) {
    char* out = exec.data();
    // A number has at most 11 characters, so the blank always fits.
    const std::size_t nr = static_cast<std::size_t>(std::to_chars(out, out + 12, ProgramLineNr).ptr - out);
    out[nr] = ' ';
    const std::size_t room = tExecText::kMaxLen - nr - 1;
    const std::size_t n = TextScan.size() < room ? TextScan.size() : room;
    CopyBytes(out + nr + 1, TextScan.data(), n);
    exec.set_size(nr + 1 + n);
}

// Reads the digits at the cursor as an unsigned integer.
tErrorCode tcScanner::ScanInt(int32_t& n) {
    n = 0;
    SkipSpaces();
    if (!IsDigit(GetCharCur())) return err_NumberExpected;
    int64_t value = 0;
    bool too_large = false;
    while (IsDigit(GetCharCur())) {
        value = value * 10 + (GetCharacter() - '0');
        if (value > kMaxScannedInt) {
            too_large = true;
            value = 0;  // keeps the sum small while the rest of the digits pass
        }
    }
    if (too_large) return err_LineNumberTooLarge;
    n = static_cast<int32_t>(value);
    return no_Error;
}

int32_t tcScanner::GetInt() {
    int32_t n;
    if (tErrorCode err = ScanInt(n); err != no_Error) PrintError(err, "");
    return n;
}

tNumberScan ScanNumberText(std::string_view line, uint32_t& at, tReal& value) {
    value = 0;
    const char* text = line.data();  // text[pos - 1] is the byte at 1-based pos
    const auto end = static_cast<uint32_t>(line.size());
    if (at > end || !IsDigit(text[at - 1])) return tNumberScan::NotANumber;
    uint32_t start = at, pos = at;
    uint64_t digits = 0;
    for (; pos <= end && IsDigit(text[pos - 1]) && pos - start < kMaxExactDigits; ++pos)
        digits = digits * 10 + static_cast<uint64_t>(text[pos - 1] - '0');
    if (pos > end || (text[pos - 1] != '.' && text[pos - 1] != 'E' && !IsDigit(text[pos - 1]))) {
        at = pos;
        value = static_cast<tReal>(digits);
        return tNumberScan::Ok;
    }
    while (pos <= end && (IsDigit(text[pos - 1]) || text[pos - 1] == '.')) ++pos;
    if (pos < end && text[pos - 1] == 'E' && IsDigit(text[pos])) {
        for (++pos; pos <= end && IsDigit(text[pos - 1]);) ++pos;
    }
    at = pos;
    std::string_view word(text + start - 1, pos - start);
    if (!StrToFloat(word, value)) {
        value = 0;
        return tNumberScan::Unconvertible;
    }
    return tNumberScan::Ok;
}

// Converts the literal at the cursor: an integer of up to 19 digits
// directly, anything else (a point, an exponent, more digits) through the
// locale-free conversion.
bool tcScanner::ScanNumber(tReal& value) {
    switch (ScanNumberText(fPrgm.view().substr(0, static_cast<std::size_t>(fPrgmLen)), fLinePos, value)) {
        case tNumberScan::Ok: return true;
        case tNumberScan::NotANumber: PrintError(err_NumberExpected, ""); return false;
        default: PrintError(err_ConversionErro, ""); return false;
    }
}
