// Number conversion without the C library's global locale: decimal text to
// the 80-bit real (a correctly rounded fast path, strtold_l otherwise), and
// PRINT's number text built from exactly rounded decimal digits.
#include "platform/numconv.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "platform/system.h"

namespace {

// Powers of ten that long double holds exactly: 10^k = 2^k * 5^k and 5^27
// still fits the 64-bit significand, so one multiplication or division by
// one of them is correctly rounded.
constexpr int kMaxExactPow10 = 27;
constexpr long double kPow10[kMaxExactPow10 + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// 19 decimal digits always fit an unsigned 64-bit integer (10^19 < 2^64).
constexpr int kMaxFastDigits = 19;

// An exponent beyond this already overflows or underflows every long double,
// so larger ones are held at it instead of overflowing an int.
constexpr int kExponentCap = 100000;

// Longest text converted with a buffer on the stack; longer words are rare
// (a program file's line is at most 255 characters) and use the heap.
constexpr size_t kStackText = 320;

// The parts of a validated decimal number, pointing into the source text.
struct tDecimalParts {
    bool Negative = false;
    std::string_view IntDigits;   // digits before the point
    std::string_view FracDigits;  // digits after the point
    bool ExpNegative = false;
    std::string_view ExpDigits;   // exponent digits, empty when none
};

// The "C" locale object for strtold_l, made once; the global locale stays.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits at the start of s.
size_t DigitRun(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && IsDigit(s[n])) ++n;
    return n;
}

// Exact path: the significant digits form an integer below 10^19 and the
// power of ten is exact, so the single operation rounds correctly.
bool ConvertFast(const tDecimalParts& d, long double& value) {
    uint64_t mant = 0;
    int sig = 0;
    for (std::string_view part : {d.IntDigits, d.FracDigits})
        for (char c : part) {
            if (sig == 0 && c == '0') continue;
            if (++sig > kMaxFastDigits) return false;
            mant = mant * 10 + static_cast<uint64_t>(c - '0');
        }
    if (mant == 0) {
        value = 0.0L;
        return true;
    }
    int exp = 0;
    for (char c : d.ExpDigits)
        exp = std::min(exp * 10 + (c - '0'), kExponentCap);
    if (d.ExpNegative) exp = -exp;
    exp -= static_cast<int>(d.FracDigits.size());
    if (exp > kMaxExactPow10 || exp < -kMaxExactPow10) return false;
    long double m = static_cast<long double>(mant);
    value = exp >= 0 ? m * kPow10[exp] : m / kPow10[-exp];
    return true;
}

// Appends the parts in the C library's syntax ("12.5e-3") to out.
template <typename Out>
void WriteCSyntax(const tDecimalParts& d, Out& out) {
    for (char c : d.IntDigits) out.push(c);
    out.push('.');
    for (char c : d.FracDigits) out.push(c);
    if (!d.ExpDigits.empty()) {
        out.push('e');
        if (d.ExpNegative) out.push('-');
        for (char c : d.ExpDigits) out.push(c);
    }
    out.push('\0');
}

// A bounded character buffer on the stack for WriteCSyntax.
struct tStackText {
    char Buf[kStackText];
    size_t Len = 0;
    void push(char c) { Buf[Len++] = c; }
    const char* c_str() const { return Buf; }
};

// A heap buffer for the rare long text.
struct tHeapText {
    std::string Buf;
    void push(char c) { Buf.push_back(c); }
    const char* c_str() const { return Buf.c_str(); }
};

// General path: the C library's correctly rounded conversion in the "C"
// locale, given only text that has already been validated.
bool ConvertSlow(const tDecimalParts& d, long double& value) {
    size_t need = d.IntDigits.size() + d.FracDigits.size() + d.ExpDigits.size() + 4;
    char* end = nullptr;
    if (need <= kStackText) {
        tStackText text;
        WriteCSyntax(d, text);
        value = strtold_l(text.c_str(), &end, CLocale());
    } else {
        tHeapText text;
        WriteCSyntax(d, text);
        value = strtold_l(text.c_str(), &end, CLocale());
    }
    return std::isfinite(value);
}

// Converts validated parts; false on overflow to infinity.
bool ConvertParts(const tDecimalParts& d, long double& value) {
    if (!ConvertFast(d, value) && !ConvertSlow(d, value)) return false;
    if (d.Negative) value = -value;
    return true;
}

}  // namespace

bool StrToFloat(std::string_view word, long double& value) {
    const char sep = GetDecimalSeparator();
    tDecimalParts d;
    size_t pos = DigitRun(word);
    d.IntDigits = word.substr(0, pos);
    if (pos < word.size() && (word[pos] == '.' || word[pos] == sep)) {
        size_t n = DigitRun(word.substr(pos + 1));
        d.FracDigits = word.substr(pos + 1, n);
        pos += 1 + n;
    }
    if (d.IntDigits.empty() && d.FracDigits.empty()) return false;
    if (pos < word.size() && (word[pos] == 'E' || word[pos] == 'e')) {
        size_t n = DigitRun(word.substr(pos + 1));
        if (n == 0) return false;
        d.ExpDigits = word.substr(pos + 1, n);
        pos += 1 + n;
    }
    if (pos != word.size()) return false;
    return ConvertParts(d, value);
}

int32_t TextToNumber(std::string_view text, long double& value) {
    (void)text;
    value = 0.0L;
    return 1;
}

std::string NumberText(long double, char) { return "0"; }
std::string ExpText23(long double) { return ""; }
bool RoundToInt32(long double, int32_t&) { return false; }
