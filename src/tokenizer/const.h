// The tokenized line format (TextScan) and the keyword tables. A TextScan
// holds two-byte keyword codes (group 1-5, slot), operator bytes 20-26,
// variable references (19, type, n, name), string literals (34, n, text, 34)
// and the separator and number characters of the source line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum tTextScanCode : uint8_t {
    tsc_Command = 1,
    tsc_Statement = 2,
    tsc_Function = 3,
    tsc_FileIO = 4,
    tsc_Console = 5,
    tsc_Variable = 19,
    tsc_LessEqual = 20,
    tsc_GreaterEqual = 21,
    tsc_NotEqual = 22,
    tsc_Mod = 23,
    tsc_And = 24,
    tsc_Or = 25,
    tsc_Xor = 26,
    tsc_String = 34,
};

// A slot without a word holds ten NUL characters.
inline constexpr std::string_view kNoWord{"\0\0\0\0\0\0\0\0\0\0", 10};

// One-based tables: element 0 is unused (kNoWord).
extern const std::array<std::string_view, 18> gCmdCmdWord;   // group 1, 17 slots
extern const std::array<std::string_view, 23> gCmdStmtWord;  // group 2, 22 slots
extern const std::array<std::string_view, 63> gCmdFuncWord;  // group 3, 62 slots
extern const std::array<std::string_view, 13> gCmdIOWord;    // group 4, 12 slots
extern const std::array<std::string_view, 9> gCmdTxtWord;    // group 5, 8 slots
extern const std::array<std::string_view, 32> gCmdGrpWord;   // operators, 31 slots

// The text of keyword (group, slot) as written in its table; kNoWord for a
// slot without a word or a group/slot out of range.
std::string_view KeywordText(uint8_t group, uint8_t slot);

// Slots of the keywords the executor and parser test for.
namespace kw {
// group 1
inline constexpr uint8_t Run = 1, Stop = 2, End = 3, List = 4, New = 5, Bye = 6, Trace = 7,
                         UnTrace = 8, Break = 9, UnBreak = 10, Continue = 11, Info = 12,
                         Help = 13, Compile = 14, ClearVar = 16, Execute = 17;
// group 2
inline constexpr uint8_t If = 1, Then = 2, Else = 3, For = 4, To = 5, Step = 6, Next = 7,
                         On = 8, Goto = 9, Gosub = 10, Return = 11, Call = 12, Sub = 13,
                         SubEnd = 14, Rem = 15, Let = 16, Randomize = 17, Pause = 18,
                         Data = 19, Read = 20, Restore = 21, Const = 22;
// group 4
inline constexpr uint8_t Save = 1, Load = 2, SaveBin = 3, LoadBin = 4, Dir = 5,
                         FileDelete = 10, FileCopy = 11, FileMove = 12;
// group 5
inline constexpr uint8_t Input = 1, Print = 2, ScrClear = 3, ScrColor = 4, ScrCurPos = 5,
                         ScrBChar = 6, ScrVCHar = 7, ScrHChar = 8;
}  // namespace kw

// Slots of group 3, the functions: the codes the parser and the compiled
// form dispatch on. Abs up to Sqr are computed by MathFunction, in this order.
namespace fn {
inline constexpr uint8_t Pos = 1, Len = 2, Asc = 3, Chr = 4, Str = 5, ToHex = 6, Val = 7, Left = 8, Right = 9,
                         Mid = 10, Key = 11, Rpt = 12, Abs = 20, Rnd = 21, Pi = 22, Sin = 23, Asin = 24,
                         Asinh = 25, Sinh = 26, Cos = 27, Acos = 28, Acosh = 29, Cosh = 30, Tan = 31, Atan = 32,
                         Atanh = 33, Tanh = 34, Int = 35, Round = 36, Frac = 37, Exp = 38, Ln = 39, Log = 40,
                         Sgn = 41, Sqr = 42, ScrCurPosX = 61, ScrCurPosY = 62;
inline constexpr uint8_t FirstMath = Abs, LastMath = Sqr;
// True for a slot that names a function.
constexpr bool IsFunction(uint8_t code) {
    return (code >= Pos && code <= Rpt) || (code >= FirstMath && code <= LastMath) || code == ScrCurPosX ||
           code == ScrCurPosY;
}
}  // namespace fn

// Decodes a TextScan back to text (keywords as written in the tables,
// variable names with "$" for strings, literals in quotes); at most 255
// characters. `on_system_byte`, when given, is called for every byte below
// 32 that is neither a group marker nor the variable marker.
std::string DecodeTextScan(std::string_view ts, void (*on_system_byte)(uint8_t) = nullptr);

// The byte dump of trace lines: each byte in decimal followed by a blank.
std::string TextScanDump(std::string_view ts);
