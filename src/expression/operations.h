// The operations of the language on values: the arithmetic and integer
// operators, the comparisons and the built-in functions' computations.
// The parser and compiled line code both call these, so they cannot differ.
#pragma once

#include "platform/real.h"
#include "platform/realmath.h"
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/func.h"
#include "platform/numconv.h"
#include "tokenizer/const.h"

// Detail texts of err_BadValue for the operators' faults.
inline constexpr std::string_view kDivisionByZero = "division by zero";
inline constexpr std::string_view kResultOutOfRange = "result out of range";
inline constexpr std::string_view kOperandNot32Bit = "operand does not fit 32 bits";

// True for a finite number. x - x is 0 exactly for every finite x and not a
// number for the infinities and NaN; unlike a comparison with the largest
// tReal (a few instructions fewer), it needs no 80-bit constant from memory,
// and unlike the x87's own classification (FXAM) it does not wait for the
// status word: both measured slower in time on the arithmetic workloads.
[[gnu::always_inline]] inline bool IsFiniteNumber(tReal x) { return x - x == 0; }

// mod, and, or, xor on the two numbers rounded to 32 bits.
[[gnu::always_inline]] inline tErrorCode IntegerOperation(uint8_t op, tReal left, tReal right, tReal& result,
                                   std::string_view& detail) {
    int32_t a, b;
    if (!RoundToInt32(left, a) || !RoundToInt32(right, b)) {
        detail = kOperandNot32Bit;
        return err_BadValue;
    }
    switch (op) {
        case tsc_Mod:
            if (b == 0) {
                detail = kDivisionByZero;
                return err_BadValue;
            }
            result = static_cast<tReal>(static_cast<int64_t>(a) % b);  // 64 bits: INT32_MIN mod -1
            break;
        case tsc_And: result = static_cast<tReal>(a & b); break;
        case tsc_Or: result = static_cast<tReal>(a | b); break;
        default: result = static_cast<tReal>(a ^ b); break;
    }
    return no_Error;  // a 32-bit result is always finite
}

// A two-operand number operator: "+", "-", "*", "/", mod, and, or, xor.
// no_Error with the result, else the error and its detail text. Inline, so
// that a caller that knows the operator gets just its arithmetic.
[[gnu::always_inline]] inline tErrorCode NumberOperation(uint8_t op, tReal left, tReal right, tReal& result,
                                  std::string_view& detail) {
    switch (op) {
        case '+': result = left + right; break;
        case '-': result = left - right; break;
        case '*': result = left * right; break;
        case '/':
            if (right == 0) {
                detail = kDivisionByZero;
                return err_BadValue;
            }
            result = left / right;
            break;
        default: return IntegerOperation(op, left, right, result, detail);
    }
    if (!IsFiniteNumber(result)) {
        detail = kResultOutOfRange;
        return err_BadValue;
    }
    return no_Error;
}

// A comparison ("=", "<", ">", "<=", ">=", "<>") of two numbers.
[[gnu::always_inline]] inline bool RelationHolds(uint8_t op, tReal left, tReal right) {
    switch (op) {
        case '=': return left == right;
        case '<': return left < right;
        case '>': return left > right;
        case tsc_LessEqual: return !(left > right);
        case tsc_GreaterEqual: return !(left < right);
        default: return !(left == right);
    }
}
// True for the byte of a comparison operator.
bool IsRelationOperator(uint8_t op);

// pi as the 53-bit value, held exactly in the 80-bit real.
inline constexpr tReal kPi53 = 3.141592653589793115997963468544185161590576171875L;

// What an arithmetic or trigonometric function demands of its argument
// (or, for Round, of its result).
enum class tDomain : uint8_t { Any, Unit, OpenUnit, Positive, NonNegative, AtLeastOne, Int32Result };

struct tMathFunction {
    const char* name;
    tReal (*fn)(tReal);
    tDomain domain;
};

// sin and cos from one shared computation of both for the argument seen last.
tReal MathSin(tReal x);
tReal MathCos(tReal x);
tReal MathSgn(tReal x);

// The square root, correctly rounded: the x87's own instruction on the
// hardware type (the C library's would add a call for the error number).
inline tReal MathSqr(tReal x) {
#if PELKO_HARDWARE_REAL
    __asm__("fsqrt" : "+t"(x));
    return x;
#else
    return tSoftReal::Sqrt(x);
#endif
}

// One of the correctly rounded functions of realmath on a tReal.
template <tRealBits (*F)(tRealBits)>
tReal MathOf(tReal x) {
    return realmath::Apply(F, x);
}

// Codes fn::FirstMath..fn::LastMath in order; rnd and pi are not computed here.
inline constexpr std::array<tMathFunction, fn::LastMath - fn::FirstMath + 1> kMathFunctions{{
    {"abs", [](tReal x) { return std::fabs(x); }, tDomain::Any},
    {"rnd", nullptr, tDomain::Any},
    {"pi", nullptr, tDomain::Any},
    {"sin", MathSin, tDomain::Any},
    {"asin", MathOf<realmath::Asin>, tDomain::Unit},
    {"asinh", MathOf<realmath::Asinh>, tDomain::Any},
    {"sinh", MathOf<realmath::Sinh>, tDomain::Any},
    {"cos", MathCos, tDomain::Any},
    {"acos", MathOf<realmath::Acos>, tDomain::Unit},
    {"acosh", MathOf<realmath::Acosh>, tDomain::AtLeastOne},
    {"cosh", MathOf<realmath::Cosh>, tDomain::Any},
    {"tan", MathOf<realmath::Tan>, tDomain::Any},
    {"atan", MathOf<realmath::Atan>, tDomain::Any},
    {"atanh", MathOf<realmath::Atanh>, tDomain::OpenUnit},
    {"tanh", MathOf<realmath::Tanh>, tDomain::Any},
    {"int", [](tReal x) { return std::trunc(x); }, tDomain::Any},
    {"Round", [](tReal x) { return std::round(x); }, tDomain::Int32Result},
    {"Frac", [](tReal x) { return x - std::trunc(x); }, tDomain::Any},
    {"exp", MathOf<realmath::Exp>, tDomain::Any},
    {"ln", MathOf<realmath::Ln>, tDomain::Positive},
    {"log", MathOf<realmath::Log10>, tDomain::Positive},
    {"sgn", MathSgn, tDomain::Any},
    {"sqr", MathSqr, tDomain::NonNegative},
}};

// The fault of an argument outside the domain, or null when it is inside.
[[gnu::always_inline]] inline const char* DomainFault(tDomain domain, tReal x) {
    switch (domain) {
        case tDomain::Unit: return (x < -1 || x > 1) ? "argument beyond -1..1" : nullptr;
        case tDomain::OpenUnit: return (x <= -1 || x >= 1) ? "argument not strictly between -1 and 1" : nullptr;
        case tDomain::Positive: return x <= 0 ? "argument not above 0" : nullptr;
        case tDomain::NonNegative: return x < 0 ? "negative argument" : nullptr;
        case tDomain::AtLeastOne: return x < 1 ? "argument below 1" : nullptr;
        default: return nullptr;
    }
}

// A function of the table on x: the argument checked against its domain,
// the result checked.
[[gnu::always_inline]] inline tErrorCode ApplyMathFunction(const tMathFunction& f, tReal x, tReal& result) {
    if (f.domain != tDomain::Any && f.domain != tDomain::Int32Result && DomainFault(f.domain, x)) return err_BadValue;
    result = f.fn(x);
    if (f.domain == tDomain::Int32Result && !FitsInt32(result)) return err_BadValue;
    return IsFiniteNumber(result) ? no_Error : err_BadValue;
}

// The arithmetic and trigonometric functions (codes 20 and 23..42) by
// code; the compiled form's nodes name their function when they are built
// (MathFunctionOf), so that its checks are fixed. On a fault MathFaultText
// gives the detail of the report.
tErrorCode MathFunction(uint8_t code, tReal x, tReal& result);
template <uint8_t Code>
[[gnu::always_inline]] inline tErrorCode MathFunctionOf(tReal x, tReal& result) {
    static_assert(Code >= fn::FirstMath && Code <= fn::LastMath && Code != fn::Rnd && Code != fn::Pi,
                  "rnd and pi are not computed by the table");
    return ApplyMathFunction(kMathFunctions[Code - fn::FirstMath], x, result);
}
std::string MathFaultText(uint8_t code, tReal x);
// A function result must be a finite number.
tErrorCode CheckNumberResult(tReal value, std::string& detail);

// left$ (s, n), right$ (s, n) and mid$ (s, first, count): the part of s.
tErrorCode SubString(uint8_t code, std::string_view s, tReal first, tReal count,
                     std::string_view& part, std::string_view& detail);
// str$ and tohex$ of a whole number, written into buf.
std::string_view WholeNumberText(uint8_t code, int32_t n, char (&buf)[16]);
// The position of the n-th occurrence of f in s (pos).
int32_t PosOccurrence(std::string_view s, std::string_view f, int32_t n);
