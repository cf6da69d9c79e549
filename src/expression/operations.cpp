// The operations of the language on values, shared by the parser and the
// compiled line code: number operators, comparisons, the arithmetic and
// trigonometric functions and the string functions' computations.
#include "platform/real.h"
#include "expression/operations.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/numconv.h"
#include "tokenizer/const.h"

namespace {

constexpr std::string_view kArgumentNot32Bit = "argument does not fit 32 bits";

// sin and cos of the same argument, as in sin(K) * cos(K), share one
// reduction of the argument: both come from realmath::SinCos, which gives
// exactly what Sin and Cos give, and the pair is kept for the argument seen
// last.
struct tSinCos {
    tReal Arg = 0;
    tReal Sin = 0, Cos = 0;
    bool Valid = false;
};
tSinCos sSinCos;

const tSinCos& SinCos(tReal x) {
    // Compared as values; for a zero the sign tells 0 from -0, whose sines
    // differ (asked only then: the sign test waits for the processor's
    // classification of the value).
    if (!sSinCos.Valid || !(sSinCos.Arg == x) || (x == 0 && std::signbit(sSinCos.Arg) != std::signbit(x))) {
        tRealBits s, c;
        realmath::SinCos(realmath::BitsOf(x), s, c);
        sSinCos.Sin = realmath::FromBits<tReal>(s);
        sSinCos.Cos = realmath::FromBits<tReal>(c);
        sSinCos.Arg = x;
        sSinCos.Valid = true;
    }
    return sSinCos;
}

}  // namespace

tReal MathSin(tReal x) { return SinCos(x).Sin; }
tReal MathCos(tReal x) { return SinCos(x).Cos; }
tReal MathSgn(tReal x) { return x > 0 ? 1.0L : (x < 0 ? -1.0L : 0.0L); }

bool IsRelationOperator(uint8_t op) {
    switch (op) {
        case '=':
        case '<':
        case '>':
        case tsc_LessEqual:
        case tsc_GreaterEqual:
        case tsc_NotEqual:
            return true;
        default:
            return false;
    }
}

tErrorCode CheckNumberResult(tReal value, std::string& detail) {
    if (IsFiniteNumber(value)) return no_Error;
    detail = kResultOutOfRange;
    return err_BadValue;
}

// The fault of an argument or result, or null when there is none.
static const char* MathFault(const tMathFunction& f, tReal x, tReal result) {
    if (const char* fault = DomainFault(f.domain, x)) return fault;
    if (f.domain == tDomain::Int32Result && !FitsInt32(result)) return "result does not fit 32 bits";
    if (!IsFiniteNumber(result)) return "result out of range";
    return nullptr;
}

tErrorCode MathFunction(uint8_t code, tReal x, tReal& result) {
    return ApplyMathFunction(kMathFunctions[code - fn::FirstMath], x, result);
}

std::string MathFaultText(uint8_t code, tReal x) {
    const tMathFunction& f = kMathFunctions[code - fn::FirstMath];
    const char* fault = DomainFault(f.domain, x);
    if (!fault) fault = MathFault(f, x, f.fn(x));
    return std::string(f.name) + ": " + (fault ? fault : "");
}

// The range tests use the numbers before rounding; negative counts and
// positions below 1 are refused too.
tErrorCode SubString(uint8_t code, std::string_view s, tReal first, tReal count,
                     std::string_view& part, std::string_view& detail) {
    auto len = static_cast<tReal>(s.size());
    tReal last = code == fn::Mid ? first + count - 1 : count;
    if (last > len) return err_StringIndexing;
    int32_t n, offset = 0;
    if (!RoundToInt32(count, n) || (code == fn::Mid && !RoundToInt32(first - 1, offset))) {
        detail = kArgumentNot32Bit;
        return err_BadValue;
    }
    if (n < 0 || offset < 0) return err_StringIndexing;
    auto off = static_cast<std::size_t>(offset);
    if (off > s.size()) off = s.size();
    auto cnt = static_cast<std::size_t>(n);
    if (cnt > s.size() - off) cnt = s.size() - off;  // rounding may pass the end by one
    if (code == fn::Left) part = s.substr(0, cnt);
    else if (code == fn::Right) part = s.substr(s.size() - cnt);
    else part = s.substr(off, cnt);
    return no_Error;
}

// str$: the decimal text; tohex$: "$" and eight upper-case hexadecimal
// digits of the 32-bit pattern.
std::string_view WholeNumberText(uint8_t code, int32_t n, char (&buf)[16]) {
    if (code == fn::ToHex) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        auto u = static_cast<uint32_t>(n);
        buf[0] = '$';
        for (int i = 8; i >= 1; --i, u >>= 4) buf[i] = kDigits[u & 15];
        return {buf, 9};
    }
    auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return std::string_view(buf, static_cast<std::size_t>(end - buf));
}

// Overlapping occurrences are counted; with fewer occurrences the last one
// found, 0 when none.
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
