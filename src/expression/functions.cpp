// The built-in functions: the dispatch on the function code, argument
// reading, and the string, conversion, arithmetic, trigonometric, random,
// key and cursor functions. Each leaves one entry in place of its arguments.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "expression/parser.h"
#include "platform/numconv.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "tokenizer/const.h"

namespace {

using tFunctionHandler = bool (tcParser::*)(uint8_t);

// Function codes are keyword slots 1..62 of the function table.
constexpr std::size_t kFunctionSlots = 63;
constexpr uint8_t kFnLeft = 8, kFnRight = 9, kFnMid = 10, kFnRnd = 21, kFnScrCurPosX = 61;
constexpr uint8_t kFnToHex = 6;

// pi as the 53-bit value, held exactly in the 80-bit real.
constexpr long double kPi53 = 3.141592653589793115997963468544185161590576171875L;

constexpr std::string_view kArgumentNot32Bit = "argument does not fit 32 bits";
constexpr std::string_view kResultOutOfRange = "result out of range";

// What an arithmetic or trigonometric function demands of its argument
// (or, for Round, of its result).
enum class tDomain : uint8_t { Any, Unit, OpenUnit, Positive, NonNegative, AtLeastOne, Int32Result };

struct tMathFunction {
    const char* name;
    long double (*fn)(long double);
    tDomain domain;
};

long double Sgn(long double x) { return x > 0 ? 1.0L : (x < 0 ? -1.0L : 0.0L); }

// Codes 20..42; rnd and pi (21, 22) have handlers of their own.
const std::array<tMathFunction, 23> kMathFunctions{{
    {"abs", [](long double x) { return std::fabs(x); }, tDomain::Any},
    {"rnd", nullptr, tDomain::Any},
    {"pi", nullptr, tDomain::Any},
    {"sin", [](long double x) { return std::sin(x); }, tDomain::Any},
    {"asin", [](long double x) { return std::asin(x); }, tDomain::Unit},
    {"asinh", [](long double x) { return std::asinh(x); }, tDomain::Any},
    {"sinh", [](long double x) { return std::sinh(x); }, tDomain::Any},
    {"cos", [](long double x) { return std::cos(x); }, tDomain::Any},
    {"acos", [](long double x) { return std::acos(x); }, tDomain::Unit},
    {"acosh", [](long double x) { return std::acosh(x); }, tDomain::AtLeastOne},
    {"cosh", [](long double x) { return std::cosh(x); }, tDomain::Any},
    {"tan", [](long double x) { return std::tan(x); }, tDomain::Any},
    {"atan", [](long double x) { return std::atan(x); }, tDomain::Any},
    {"atanh", [](long double x) { return std::atanh(x); }, tDomain::OpenUnit},
    {"tanh", [](long double x) { return std::tanh(x); }, tDomain::Any},
    {"int", [](long double x) { return std::trunc(x); }, tDomain::Any},
    {"Round", [](long double x) { return std::round(x); }, tDomain::Int32Result},
    {"Frac", [](long double x) { return x - std::trunc(x); }, tDomain::Any},
    {"exp", [](long double x) { return std::exp(x); }, tDomain::Any},
    {"ln", [](long double x) { return std::log(x); }, tDomain::Positive},
    {"log", [](long double x) { return std::log10(x); }, tDomain::Positive},
    {"sgn", Sgn, tDomain::Any},
    {"sqr", [](long double x) { return std::sqrt(x); }, tDomain::NonNegative},
}};

// The fault of an argument outside the domain, or null when it is inside.
const char* DomainFault(tDomain domain, long double x) {
    switch (domain) {
        case tDomain::Unit: return (x < -1 || x > 1) ? "argument beyond -1..1" : nullptr;
        case tDomain::OpenUnit: return (x <= -1 || x >= 1) ? "argument not strictly between -1 and 1" : nullptr;
        case tDomain::Positive: return x <= 0 ? "argument not above 0" : nullptr;
        case tDomain::NonNegative: return x < 0 ? "negative argument" : nullptr;
        case tDomain::AtLeastOne: return x < 1 ? "argument below 1" : nullptr;
        default: return nullptr;
    }
}

bool FitsInt32(long double x) {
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
    if (too_large || !FitsInt32(static_cast<long double>(v))) {
        detail = "value does not fit 32 bits";
        return err_BadValue;
    }
    value = static_cast<int32_t>(v);
    return no_Error;
}

// The position of the n-th occurrence of f in s, overlapping occurrences
// counted; with fewer occurrences the last one found, 0 when none.
int32_t PosOccurrence(std::string_view s, std::string_view f, int32_t n) {
    if (f.empty()) return 0;
    auto found = s.find(f);
    if (found == std::string_view::npos) return 0;
    int32_t result = static_cast<int32_t>(found) + 1;
    for (int32_t i = 2; i <= n; ++i) {
        s = s.substr(found + 1);  // cut after the first character of the match
        found = s.find(f);
        if (found == std::string_view::npos) break;  // it keeps failing from here on
        result += static_cast<int32_t>(found) + 1;
    }
    return result;
}

// "$" and at least eight upper-case hexadecimal digits of the 32-bit pattern.
std::string_view HexText(int32_t n, char (&buf)[16]) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto u = static_cast<uint32_t>(n);
    buf[0] = '$';
    for (int i = 8; i >= 1; --i, u >>= 4) buf[i] = kDigits[u & 15];
    return {buf, 9};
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
        for (int code = 23; code <= 34; ++code) t[code] = &tcParser::Parse_Function_Trig;
        for (int code = 35; code <= 42; ++code) t[code] = &tcParser::Parse_Function_Math;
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

bool tcParser::Push_Number(long double value) {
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
bool tcParser::Set_Result_Number(int16_t base, long double value) {
    if (!std::isfinite(value)) return Fail(err_BadValue, kResultOutOfRange);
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
    if (code == kFnToHex) return Set_Result_String(base, HexText(n, buf));
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return Set_Result_String(base, std::string_view(buf, static_cast<std::size_t>(end - buf)));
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
    long double first = gStackValue[gTop].Int;
    long double count = first;
    if (code == kFnMid) {
        if (!Expect_Char(',') || !Parse_Expression()) return false;
        count = 0;
        if (gStackValue[gTop].Typ != tVT_Number)
            PrintError(err_NumberExpected, "");  // reported, and an empty part is taken
        else
            count = gStackValue[gTop].Int;
    }
    if (!Expect_Char(')')) return false;
    std::string_view s = gStackValue[s_at].BStr.view();
    auto len = static_cast<long double>(s.size());
    long double last = code == kFnMid ? first + count - 1 : count;
    if (last > len) return Fail(err_StringIndexing, "");
    int32_t n, offset = 0;
    if (!RoundToInt32(count, n) || (code == kFnMid && !RoundToInt32(first - 1, offset)))
        return Fail(err_BadValue, kArgumentNot32Bit);
    if (n < 0 || offset < 0) return Fail(err_StringIndexing, "");
    auto off = static_cast<std::size_t>(offset);
    if (off > s.size()) off = s.size();
    auto cnt = static_cast<std::size_t>(n);
    if (cnt > s.size() - off) cnt = s.size() - off;  // rounding may pass the end by one
    if (code == kFnLeft) return Set_Result_String(base, s.substr(0, cnt));
    if (code == kFnRight) return Set_Result_String(base, s.substr(s.size() - cnt));
    return Set_Result_String(base, s.substr(off, cnt));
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
    return Push_Number(code == kFnRnd ? RandomUnit() : kPi53);
}

// abs, int, Round, Frac, exp, ln, log, sgn, sqr (and the trigonometric
// functions): one number in parentheses, checked against the domain.
bool tcParser::Parse_Function_Math(uint8_t code) {
    int16_t base = gTop;
    if (!Open_Paren(false) || !Argument(tVT_Number) || !Expect_Char(')')) return false;
    const tMathFunction& f = kMathFunctions[code - 20];
    long double x = gStackValue[gTop].Int;
    if (const char* fault = DomainFault(f.domain, x)) return Fail(err_BadValue, std::string(f.name) + ": " + fault);
    long double result = f.fn(x);
    if (f.domain == tDomain::Int32Result && !FitsInt32(result))
        return Fail(err_BadValue, std::string(f.name) + ": result does not fit 32 bits");
    if (!std::isfinite(result)) return Fail(err_BadValue, std::string(f.name) + ": " + std::string(kResultOutOfRange));
    return Set_Result_Number(base, result);
}

// ScrCurPosX, ScrCurPosY: the cursor's column and row.
bool tcParser::Parse_Function_Screen(uint8_t code) {
    if (!Follower_Ok()) return false;
    tPoint pos = gScreen->GetCursorPos();
    return Push_Number(code == kFnScrCurPosX ? pos.X : pos.Y);
}
