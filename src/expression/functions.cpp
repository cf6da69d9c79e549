// The built-in functions: the dispatch on the function code, argument
// reading, and the string, conversion, arithmetic, trigonometric, random,
// key and cursor functions. Each leaves one entry in place of its arguments.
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

using tFunctionHandler = bool (tcParser::*)(uint8_t);

// Function codes are keyword slots 1..62 of the function table.
constexpr std::size_t kFunctionSlots = 63;

constexpr std::string_view kArgumentNot32Bit = "argument does not fit 32 bits";

bool FitsInt32(tReal x) {
    return x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max();
}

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

// Reads the function code after the marker and calls its handler.
bool tcParser::Parse_Function() {
    static constexpr auto kHandlers = [] {
        std::array<tFunctionHandler, kFunctionSlots> t{};
        t[1] = &tcParser::Parse_Function_Pos;
        t[2] = &tcParser::Parse_function_Length;
        t[3] = &tcParser::Parse_Function_Asc;
        t[4] = &tcParser::Parse_Function_Chr;
        t[5] = t[6] = &tcParser::Parse_Function_Str;
        t[7] = &tcParser::Parse_Function_Val;
        t[8] = t[9] = t[10] = &tcParser::Parse_Function_LeftRightMid;
        t[11] = &tcParser::Parse_function_Const_Str;
        t[12] = &tcParser::Parse_Function_Rpt;
        t[20] = &tcParser::Parse_Function_Math;
        t[21] = t[22] = &tcParser::Parse_function_Const_Num;
        for (std::size_t code = 23; code <= 34; ++code) t[code] = &tcParser::Parse_Function_Trig;
        for (std::size_t code = 35; code <= 42; ++code) t[code] = &tcParser::Parse_Function_Math;
        t[61] = t[62] = &tcParser::Parse_Function_Screen;
        return t;
    }();
    if (static_cast<uint8_t>(gScanner->GetCharCur()) != tsc_Function) return false;
    gScanner->GetCharacter();
    if (gScanner->GetEndOfLine()) return false;
    auto code = static_cast<uint8_t>(gScanner->GetCharCur());
    if (code >= kFunctionSlots || !kHandlers[code]) return false;
    gScanner->GetCharacter();
    return (this->*kHandlers[code])(code);
}

// "(" at the scanner, after blanks where the form allows them.
bool tcParser::Open_Paren(bool blanks_allowed) {
    if (blanks_allowed) gScanner->SkipSpaces();
    if (gScanner->CheckNextCharacter('(')) return true;
    PrintError(err_CharExpected, "(");
    return false;
}

// The separator or closing parenthesis c, after blanks.
bool tcParser::Expect_Char(char c) {
    gScanner->SkipSpaces();
    if (gScanner->CheckNextCharacter(c)) return true;
    PrintError(err_CharExpected, std::string_view(&c, 1));
    return false;
}

// One argument of the given kind, left on the stack top.
bool tcParser::Argument(tVariableTyp typ) {
    if (!Parse_Expression()) return false;
    if (gStackValue[gTop].Typ == typ) return true;
    PrintError(typ == tVT_String ? err_StringExpected : err_NumberExpected, "");
    return false;
}

// The number on the stack top as a whole number (ties to even).
bool tcParser::Argument_Whole(int32_t& value) {
    if (RoundToInt32(gStackValue[gTop].Int, value)) return true;
    return Fail(err_BadValue, kArgumentNot32Bit);
}

// A function without arguments must be followed by a blank (or the end of
// the line) or one of the arithmetic operators.
bool tcParser::Follower_Ok() const {
    switch (gScanner->GetCharCur()) {
        case ' ':
        case '*':
        case '+':
        case '-':
        case '/':
        case '^':
            return true;
        default:
            return false;
    }
}

bool tcParser::Push_Number(tReal value) {
    if (!Push()) return false;
    gStackValue[gTop].Typ = tVT_Number;
    gStackValue[gTop].Int = value;
    return true;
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
bool tcParser::Parse_Function_Pos(uint8_t /*code*/) {
    int16_t base = gTop;
    if (!Open_Paren(true) || !Argument(tVT_String)) return false;
    int16_t s_at = gTop;
    if (!Expect_Char(',') || !Argument(tVT_String)) return false;
    int16_t f_at = gTop;
    if (!Expect_Char(',') || !Parse_Expression()) return false;
    int32_t n = 0;
    if (gStackValue[gTop].Typ != tVT_Number)
        PrintError(err_NumberExpected, "");  // reported, and the first occurrence is taken
    else if (!Argument_Whole(n))
        return false;
    if (!Expect_Char(')')) return false;
    return Set_Result_Number(base, PosOccurrence(gStackValue[s_at].BStr.view(), gStackValue[f_at].BStr.view(), n));
}

// len(s): the number of characters.
bool tcParser::Parse_function_Length(uint8_t /*code*/) {
    int16_t base = gTop;
    if (!Open_Paren(false) || !Argument(tVT_String) || !Expect_Char(')')) return false;
    return Set_Result_Number(base, gStackValue[gTop].BStr.Len);
}

// asc(s): the code of the first character.
bool tcParser::Parse_Function_Asc(uint8_t /*code*/) {
    int16_t base = gTop;
    if (!Open_Paren(false) || !Argument(tVT_String) || !Expect_Char(')')) return false;
    const tBasicString80& s = gStackValue[gTop].BStr;
    if (s.Len == 0) return Fail(err_StringIndexing, "");
    return Set_Result_Number(base, static_cast<uint8_t>(s.Str[0]));
}

// chr$(n): the one-character string of code n (0..255).
bool tcParser::Parse_Function_Chr(uint8_t /*code*/) {
    int16_t base = gTop;
    int32_t n;
    if (!Open_Paren(false) || !Argument(tVT_Number) || !Expect_Char(')') || !Argument_Whole(n)) return false;
    if (n < 0 || n > 255) return Fail(err_BadValue, "character code beyond 0..255");
    char c = static_cast<char>(n);
    return Set_Result_String(base, std::string_view(&c, 1));
}

// str$(n): the decimal text of n rounded; tohex$(n): "$" and hex digits.
bool tcParser::Parse_Function_Str(uint8_t code) {
    int16_t base = gTop;
    int32_t n;
    if (!Open_Paren(false) || !Argument(tVT_Number) || !Expect_Char(')') || !Argument_Whole(n)) return false;
    char buf[16];
    return Set_Result_String(base, WholeNumberText(code, n, buf));
}

// val(s): the integer written in s. A missing "(" is reported and the
// argument is read as an ordinary operand.
bool tcParser::Parse_Function_Val(uint8_t /*code*/) {
    int16_t base = gTop;
    Open_Paren(false);
    if (!Argument(tVT_String) || !Expect_Char(')')) return false;
    int32_t value = 0;
    std::string_view detail;
    tErrorCode err = GetIntegerFromBasicString(gStackValue[gTop].BStr.view(), value, detail);
    if (err != no_Error) return Fail(err, detail);
    return Set_Result_Number(base, value);
}

// left$(s, n), right$(s, n), mid$(s, p, n). The range tests use the numbers
// before rounding; negative counts and positions below 1 are refused too.
bool tcParser::Parse_Function_LeftRightMid(uint8_t code) {
    int16_t base = gTop;
    if (!Open_Paren(true) || !Argument(tVT_String)) return false;
    int16_t s_at = gTop;
    if (!Expect_Char(',') || !Argument(tVT_Number)) return false;
    tReal first = gStackValue[gTop].Int;
    tReal count = first;
    if (code == fn::Mid) {
        if (!Expect_Char(',') || !Parse_Expression()) return false;
        count = 0;
        if (gStackValue[gTop].Typ != tVT_Number)
            PrintError(err_NumberExpected, "");  // reported, and an empty part is taken
        else
            count = gStackValue[gTop].Int;
    }
    if (!Expect_Char(')')) return false;
    std::string_view part, detail;
    if (tErrorCode err = SubString(code, gStackValue[s_at].BStr.view(), first, count, part, detail); err != no_Error)
        return Fail(err, detail);
    return Set_Result_String(base, part);
}

// key$: waits for a key and gives its character (0 for a key without one,
// whose scan code the next call gives).
bool tcParser::Parse_function_Const_Str(uint8_t /*code*/) {
    if (!Follower_Ok()) return false;
    char c = gScreen->ReadKey();
    return Push_String(std::string_view(&c, 1));
}

// rpt$ is recognised but does nothing: it says so and refuses.
bool tcParser::Parse_Function_Rpt(uint8_t /*code*/) {
    gScreen->Write("RPT not implentet.");
    gScreen->NextLine();
    return false;
}

// The trigonometric and hyperbolic functions share the table and the
// checks of the arithmetic ones.
bool tcParser::Parse_Function_Trig(uint8_t code) { return Parse_Function_Math(code); }

// rnd: uniform in [0, 1); pi: the 53-bit value.
bool tcParser::Parse_function_Const_Num(uint8_t code) {
    if (!Follower_Ok()) return false;
    return Push_Number(code == fn::Rnd ? RandomUnit() : kPi53);
}

// abs, int, Round, Frac, exp, ln, log, sgn, sqr (and the trigonometric
// functions): one number in parentheses, checked against the domain.
bool tcParser::Parse_Function_Math(uint8_t code) {
    int16_t base = gTop;
    if (!Open_Paren(false) || !Argument(tVT_Number) || !Expect_Char(')')) return false;
    tReal result;
    if (tErrorCode err = MathFunction(code, gStackValue[gTop].Int, result); err != no_Error)
        return Fail(err, MathFaultText(code, gStackValue[gTop].Int));
    return Set_Result_Number(base, result);
}

// ScrCurPosX, ScrCurPosY: the cursor's column and row.
bool tcParser::Parse_Function_Screen(uint8_t code) {
    if (!Follower_Ok()) return false;
    tPoint pos = gScreen->GetCursorPos();
    return Push_Number(code == fn::ScrCurPosX ? pos.X : pos.Y);
}
