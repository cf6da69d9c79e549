// The built-in functions of the evaluating parser: the string, conversion,
// arithmetic, trigonometric, random, key and cursor functions, each leaving
// one entry in place of its arguments (the reader reads the arguments).
#include "platform/real.h"
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "expression/parser.h"
#include "expression/operations.h"
#include "platform/numconv.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "tokenizer/const.h"

namespace {

constexpr std::string_view kArgumentNot32Bit = "argument does not fit 32 bits";

// Converts the integer written in s: blanks, an optional "-", digits,
// blanks. Values beyond 32 bits are refused rather than wrapped.
tErrorCode GetIntegerFromBasicString(std::string_view s, int32_t& value, std::string_view& detail) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = i < s.size() && s[i] == '-';
    if (negative) ++i;
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return err_NumberExpected;
    int64_t magnitude = 0;
    bool too_large = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (s[i] - '0');
        if (magnitude > (int64_t{1} << 31)) {
            too_large = true;
            magnitude = 0;  // the rest of the digits are still read
        }
    }
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size()) return err_ConversionErro;
    int64_t v = negative ? -magnitude : magnitude;
    if (too_large || !FitsInt32(static_cast<tReal>(v))) {
        detail = "value does not fit 32 bits";
        return err_BadValue;
    }
    value = static_cast<int32_t>(v);
    return no_Error;
}

}  // namespace

// The number on the stack top as a whole number (ties to even).
bool tcParser::Whole(int32_t& value) {
    if (RoundToInt32(gStackValue[gTop].Int, value)) return true;
    return Fail(err_BadValue, kArgumentNot32Bit);
}

bool tcParser::Push_String(std::string_view text) {
    if (!Push()) return false;
    gStackValue[gTop].Typ = tVT_String;
    SetBStr80(gStackValue[gTop].BStr, text);
    return true;
}

// Replaces the arguments above base by the number result.
bool tcParser::Set_Result_Number(int16_t base, tReal value) {
    std::string detail;
    if (tErrorCode err = CheckNumberResult(value, detail); err != no_Error) return Fail(err, detail);
    gTop = static_cast<int16_t>(base + 1);
    gStackValue[gTop].Typ = tVT_Number;
    gStackValue[gTop].Int = value;
    return true;
}

// Replaces the arguments above base by the string result (which may be a
// part of one of the arguments).
bool tcParser::Set_Result_String(int16_t base, std::string_view text) {
    gTop = static_cast<int16_t>(base + 1);
    gStackValue[gTop].Typ = tVT_String;
    SetBStr80(gStackValue[gTop].BStr, text);
    return true;
}

// pos(s, f, n): the position of the n-th occurrence of f in s.
bool tcParser::Pos(int base, int s_at, int f_at, int32_t n) {
    return Set_Result_Number(static_cast<int16_t>(base),
                             PosOccurrence(gStackValue[s_at].BStr.view(), gStackValue[f_at].BStr.view(), n));
}

// len(s): the number of characters.
bool tcParser::Len(int base) { return Set_Result_Number(static_cast<int16_t>(base), gStackValue[gTop].BStr.Len); }

// asc(s): the code of the first character.
bool tcParser::Asc(int base) {
    const tBasicString80& s = gStackValue[gTop].BStr;
    if (s.Len == 0) return Fail(err_StringIndexing, "");
    return Set_Result_Number(static_cast<int16_t>(base), static_cast<uint8_t>(s.Str[0]));
}

// chr$(n): the one-character string of code n (0..255).
bool tcParser::Chr(int base, int32_t n) {
    if (n < 0 || n > 255) return Fail(err_BadValue, "character code beyond 0..255");
    char c = static_cast<char>(n);
    return Set_Result_String(static_cast<int16_t>(base), std::string_view(&c, 1));
}

// str$(n): the decimal text of n rounded; tohex$(n): "$" and hex digits.
bool tcParser::WholeText(int base, uint8_t code, int32_t n) {
    char buf[16];
    return Set_Result_String(static_cast<int16_t>(base), WholeNumberText(code, n, buf));
}

// val(s): the integer written in s.
bool tcParser::Val(int base) {
    int32_t value = 0;
    std::string_view detail;
    tErrorCode err = GetIntegerFromBasicString(gStackValue[gTop].BStr.view(), value, detail);
    if (err != no_Error) return Fail(err, detail);
    return Set_Result_Number(static_cast<int16_t>(base), value);
}

// left$(s, n), right$(s, n), mid$(s, p, n). The range tests use the numbers
// before rounding; negative counts and positions below 1 are refused too.
// count_at is -1 for a count that was no number (an empty part).
bool tcParser::Part(int base, uint8_t code, int s_at, int first_at, int count_at) {
    const tReal first = gStackValue[first_at].Int;
    tReal count = first;
    if (code == fn::Mid) count = count_at < 0 ? 0 : gStackValue[count_at].Int;
    std::string_view part, detail;
    if (tErrorCode err = SubString(code, gStackValue[s_at].BStr.view(), first, count, part, detail); err != no_Error)
        return Fail(err, detail);
    return Set_Result_String(static_cast<int16_t>(base), part);
}

// key$: waits for a key and gives its character (0 for a key without one,
// whose scan code the next call gives).
bool tcParser::Key() {
    char c = gScreen->ReadKey();
    return Push_String(std::string_view(&c, 1));
}

// rpt$ is recognised but does nothing: it says so and refuses.
bool tcParser::Rpt() {
    gScreen->Write("RPT not implentet.");
    gScreen->NextLine();
    return false;
}

// rnd: uniform in [0, 1); pi: the 53-bit value (into the entry reserved).
bool tcParser::ConstNumber(uint8_t code) {
    gStackValue[gTop].Typ = tVT_Number;
    gStackValue[gTop].Int = code == fn::Rnd ? RandomUnit() : kPi53;
    return true;
}

// abs, int, Round, Frac, exp, ln, log, sgn, sqr and the trigonometric
// functions, checked against the domain.
bool tcParser::Math(int base, uint8_t code) {
    tReal result;
    if (tErrorCode err = MathFunction(code, gStackValue[gTop].Int, result); err != no_Error)
        return Fail(err, MathFaultText(code, gStackValue[gTop].Int));
    return Set_Result_Number(static_cast<int16_t>(base), result);
}

// ScrCurPosX, ScrCurPosY: the cursor's column and row (into the entry
// reserved).
bool tcParser::Screen(uint8_t code) {
    tPoint pos = gScreen->GetCursorPos();
    gStackValue[gTop].Typ = tVT_Number;
    gStackValue[gTop].Int = code == fn::ScrCurPosX ? pos.X : pos.Y;
    return true;
}
