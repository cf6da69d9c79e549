// Number conversion without the C library's locale: text to 80-bit number
// (the decimal point is "." and also the system's separator), and the
// interpreter's number texts.
#pragma once

#include "platform/real.h"
#include <cstdint>
#include <string>
#include <string_view>

// True for the ASCII digits 0 to 9 (no locale is asked).
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// True when x lies within the signed 32-bit range (false for NaN).
inline bool FitsInt32(tReal x) { return x >= -2147483648.0L && x <= 2147483647.0L; }

// Converts a whole number word: digits with an optional "." and fraction,
// then an optional exponent ("E" and digits, no sign). ".25" and "1." are
// accepted; the system decimal separator is read as "." too.
// False when the word does not convert completely or the value overflows.
bool StrToFloat(std::string_view word, tReal& value);

// True when word has the shape StrToFloat accepts, whatever its value: a
// number word too large for the 80-bit range is still a number word.
bool IsNumberWord(std::string_view word);

// Converts typed text ([sign] digits [. digits] [E [sign] digits]). Returns
// 0 on success, else the 1-based position of the first character that does
// not fit (the length + 1 when the text ends too early). Never throws.
int32_t TextToNumber(std::string_view text, tReal& value);

// The text PRINT shows for a finite number: the fixed form with up to 18
// digits after the separator and trailing zeros removed, or the 10-digit
// exponent form (1.000000000E-0006), or for magnitudes from 1e36 the
// 18-digit exponent form ( 1.00000000000000000E+0040). `sep` is the
// decimal separator.
std::string NumberText(tReal v, char sep);

// The run-time's exponent notation 23 characters wide: a blank or "-", one
// digit, ".", 14 digits, "E", sign, four digits (PAUSE's trace line).
std::string ExpText23(tReal v);

// RoundToInt32 for values outside the 32-bit range (and not a number).
bool RoundToInt32Edge(tReal v, int32_t& out);

inline bool RoundToInt32(tReal v, int32_t& out);

// The quick half of RoundToInt32: true with the rounded value when the
// processor's store gives one other than -2^31; false means "ask
// RoundToInt32" (the value may still fit). It takes the value off the
// register stack and calls nothing, so a caller that keeps RoundToInt32
// for the rare case out of line needs no frame of its own.
[[gnu::always_inline]] inline bool RoundToInt32Quick(tReal v, int32_t& out) {
#if PELKO_HARDWARE_REAL && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    int32_t r;
    __asm__("fistpl %0" : "=m"(r) : "t"(v) : "st");
    out = r;
    return r != INT32_MIN;
#else
    return RoundToInt32(v, out);
#endif
}

// Rounds to the nearest integer, halves to the even neighbour. False when
// the result does not fit a signed 32-bit integer (or v is not finite).
// Inline: the integer operators round both operands every time. Within the
// range the processor's rounding (to nearest, ties to even) is the rule.
[[gnu::always_inline]] inline bool RoundToInt32(tReal v, int32_t& out) {
#if PELKO_HARDWARE_REAL && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    // The processor's store to an integer rounds by its rounding mode, to
    // nearest, with no switch of the control word. A value it cannot store
    // (beyond the range, not a number) gives the one pattern 0x80000000,
    // which is also the store of -2^31 itself: that pattern alone takes
    // the general routine.
    if (RoundToInt32Quick(v, out)) [[likely]]
        return true;
    return RoundToInt32Edge(v, out);
#else
    if (v >= -2147483648.0L && v <= 2147483647.0L) {  // false for NaN
#if PELKO_HARDWARE_REAL
        out = static_cast<int32_t>(__builtin_rintl(v));
#else
        out = static_cast<int32_t>(rint(v));
#endif
        return true;
    }
    return RoundToInt32Edge(v, out);
#endif
}
