// The operations of the language on values: the arithmetic and integer
// operators, the comparisons and the built-in functions' computations.
// The parser and compiled line code both call these, so they cannot differ.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/func.h"

// A two-operand number operator: "+", "-", "*", "/", mod, and, or, xor.
// no_Error with the result, else the error and its detail text.
tErrorCode NumberOperation(uint8_t op, long double left, long double right, long double& result,
                           std::string_view& detail);

// A comparison ("=", "<", ">", "<=", ">=", "<>") of two numbers.
bool RelationHolds(uint8_t op, long double left, long double right);
// True for the byte of a comparison operator.
bool IsRelationOperator(uint8_t op);

// Function codes (slots of the function keyword table) that the compiled
// form calls directly.
namespace fn {
inline constexpr uint8_t Pos = 1, Len = 2, Asc = 3, Chr = 4, Str = 5, ToHex = 6, Val = 7, Left = 8, Right = 9,
                         Mid = 10, Key = 11, Rpt = 12, Abs = 20, Rnd = 21, Pi = 22, FirstMath = 20,
                         LastMath = 42, ScrCurPosX = 61, ScrCurPosY = 62;
}  // namespace fn

// pi as the 53-bit value, held exactly in the 80-bit real.
inline constexpr long double kPi53 = 3.141592653589793115997963468544185161590576171875L;

// The arithmetic and trigonometric functions (codes 20 and 23..42): the
// argument checked against the function's domain, the result checked.
tErrorCode MathFunction(uint8_t code, long double x, long double& result, std::string& detail);
// A function result must be a finite number.
tErrorCode CheckNumberResult(long double value, std::string& detail);

// left$ (s, n), right$ (s, n) and mid$ (s, first, count): the part of s.
tErrorCode SubString(uint8_t code, std::string_view s, long double first, long double count,
                     std::string_view& part, std::string_view& detail);
// str$ and tohex$ of a whole number, written into buf.
std::string_view WholeNumberText(uint8_t code, int32_t n, char (&buf)[16]);
// The position of the n-th occurrence of f in s (pos).
int32_t PosOccurrence(std::string_view s, std::string_view f, int32_t n);
