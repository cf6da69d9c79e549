// Number conversion without the C library's global locale: decimal text to
// the 80-bit real (a correctly rounded fast path, strtold_l otherwise), and
// PRINT's number text built from exactly rounded decimal digits.
#include "platform/real.h"
#include "platform/numconv.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "platform/system.h"

namespace {

// Powers of ten that tReal holds exactly: 10^k = 2^k * 5^k and 5^27
// still fits the 64-bit significand, so one multiplication or division by
// one of them is correctly rounded.
constexpr int kMaxExactPow10 = 27;
constexpr tReal kPow10[kMaxExactPow10 + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};

// 19 decimal digits always fit an unsigned 64-bit integer (10^19 < 2^64).
constexpr int kMaxFastDigits = 19;

// An exponent beyond this already overflows or underflows every tReal,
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

// Length of the run of digits at the start of s.
size_t DigitRun(std::string_view s) {
    size_t n = 0;
    while (n < s.size() && IsDigit(s[n])) ++n;
    return n;
}

// Exact path: the significant digits form an integer below 10^19 and the
// power of ten is exact, so the single operation rounds correctly.
bool ConvertFast(const tDecimalParts& d, tReal& value) {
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
    tReal m = static_cast<tReal>(mant);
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

// strtold_l in the "C" locale; plain strtold should the locale object be
// missing (the program never changes its global locale from "C").
long double CStrToLD(const char* text, char** end) {
    locale_t loc = CLocale();
    return loc ? strtold_l(text, end, loc) : std::strtold(text, end);
}

#if !PELKO_HARDWARE_REAL
// A decimal number as its significant digits (no leading or trailing zeros)
// and the power of ten of the first one.
struct tSignificand {
    std::string Digits;
    long Exp = 0;
};

tSignificand Normalized(std::string digits, long pointExp) {
    size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) return {};
    digits.erase(0, lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    return {digits, pointExp};
}

// The significant digits and exponent of the positive binary value x,
// rounded to `places` digits after the first (the C library rounds exactly).
tSignificand BinaryDigits(long double x, int places) {
    std::string buf(static_cast<size_t>(places) + 32, '\0');
    int len = std::snprintf(buf.data(), buf.size(), "%.*Le", places, x);
    buf.resize(static_cast<size_t>(len > 0 ? len : 0));
    size_t e = buf.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (IsDigit(buf[i])) digits.push_back(buf[i]);
    return Normalized(digits, std::strtol(buf.c_str() + e + 1, nullptr, 10));
}

// -1, 0 or 1 as a is below, on or above b.
int CompareSignificands(const tSignificand& a, const tSignificand& b) {
    if (a.Exp != b.Exp) return a.Exp < b.Exp ? -1 : 1;
    int c = a.Digits.compare(b.Digits);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// -1, 0 or 1 as the positive decimal number is below, on or above the
// positive binary value x (whose decimal expansion is finite). x is first
// printed a few digits longer than the decimal number: rounded there it can
// equal the decimal number only when the two agree that far, and otherwise
// lies on the same side of it as x. Only then are all of x's digits needed
// (17000 places hold every digit of the smallest subnormal).
int CompareExactly(const tDecimalParts& d, long double x) {
    long exp = 0;
    for (char c : d.ExpDigits) exp = std::min(exp * 10 + (c - '0'), long{kExponentCap});
    if (d.ExpNegative) exp = -exp;
    std::string all = std::string(d.IntDigits) + std::string(d.FracDigits);
    size_t lead = all.find_first_not_of('0');
    long first = exp + static_cast<long>(d.IntDigits.size()) - 1 - static_cast<long>(lead == std::string::npos ? 0 : lead);
    tSignificand a = Normalized(all, first);
    constexpr int kMorePlaces = 8;
    int c = CompareSignificands(a, BinaryDigits(x, static_cast<int>(a.Digits.size()) + kMorePlaces));
    if (c != 0) return c;
    constexpr int kAllPlaces = 17000;
    return CompareSignificands(a, BinaryDigits(x, kAllPlaces));
}

// The wider conversion rounded once more into tReal. Where it lies exactly
// halfway between two neighbours the wide rounding may have moved the true
// value onto the tie, so the decimal number decides against the tie exactly.
// The tie is formed as low + (high - low) / 2, exact in the wide format and
// never past its range: above the largest tReal, whose upper neighbour is
// infinity, the step is the one below it (the same within a binade), and a
// value rounded up to infinity there may still lie below the tie.
tReal NarrowDecimal(long double wide, const tDecimalParts& d) {
    if (!std::isfinite(wide)) return wide;
    tReal r = wide;
    if (r.IsFinite() && static_cast<long double>(r) == wide) return r;
    const long double w = std::fabs(wide);
    tReal low = std::numeric_limits<tReal>::max(), high = tReal::Infinity(false);
    if (r.IsFinite()) {
        low = std::fabs(r);
        high = low;
        if (static_cast<long double>(low) > w)
            low = tReal::NextTowardZero(high);
        else
            high = tReal::NextAway(low);
    }
    const long double lowW = static_cast<long double>(low);
    const long double step =
        high.IsFinite() ? static_cast<long double>(high) - lowW : lowW - static_cast<long double>(tReal::NextTowardZero(low));
    const long double mid = lowW + step / 2;  // exact
    if (mid != w) return r;
    const int c = CompareExactly(d, mid);
    const tReal pick = c < 0 ? low : (c > 0 ? high : ((low.Mant & 1) ? high : low));
    return std::signbit(wide) ? -pick : pick;
}
#endif

// General path: the C library's correctly rounded conversion in the "C"
// locale, given only text that has already been validated. Overflow is told
// by ERANGE as well as by the infinite result (a run under valgrind, whose
// long double is narrower, gets a finite one).
bool ConvertSlow(const tDecimalParts& d, tReal& value) {
    size_t need = d.IntDigits.size() + d.FracDigits.size() + d.ExpDigits.size() + 4;
    char* end = nullptr;
    errno = 0;
    long double wide = 0;
    if (need <= kStackText) {
        tStackText text;
        WriteCSyntax(d, text);
        wide = CStrToLD(text.c_str(), &end);
    } else {
        tHeapText text;
        WriteCSyntax(d, text);
        wide = CStrToLD(text.c_str(), &end);
    }
    bool overflow = errno == ERANGE && std::fabs(wide) > 1.0L;
#if PELKO_HARDWARE_REAL
    value = wide;
#else
    value = NarrowDecimal(wide, d);
#endif
    return std::isfinite(value) && !overflow;
}

// Converts validated parts; false on overflow to infinity.
bool ConvertParts(const tDecimalParts& d, tReal& value) {
    if (!ConvertFast(d, value) && !ConvertSlow(d, value)) return false;
    if (d.Negative) value = -value;
    return true;
}

// The common literal in one pass: at most 19 significant digits with an
// optional "." and no exponent. False when the word needs the general path
// (which also decides whether it is a number at all).
bool ConvertPlainWord(std::string_view word, tReal& value) {
    uint64_t mant = 0;
    int sig = 0, frac = -1;  // frac: digits after the point, -1 before it
    for (char c : word) {
        if (IsDigit(c)) {
            if (frac >= 0) ++frac;
            if (mant == 0 && c == '0') continue;
            if (++sig > kMaxFastDigits) return false;
            mant = mant * 10 + static_cast<uint64_t>(c - '0');
        } else if (c == '.' && frac < 0) {
            frac = 0;
        } else {
            return false;
        }
    }
    if (word.size() == (frac >= 0 ? 1u : 0u) || frac > kMaxExactPow10) return false;
    tReal m = static_cast<tReal>(mant);
    value = frac > 0 ? m / kPow10[frac] : m;
    return true;
}

// Splits a number word into its parts; false when the word does not have
// the shape of a number (StrToFloat's syntax, the value not yet asked).
bool SplitNumberWord(std::string_view word, tDecimalParts& d) {
    const char sep = GetDecimalSeparator();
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
    return pos == word.size();
}

}  // namespace

bool StrToFloat(std::string_view word, tReal& value) {
    if (ConvertPlainWord(word, value)) return true;
    tDecimalParts d;
    return SplitNumberWord(word, d) && ConvertParts(d, value);
}

bool IsNumberWord(std::string_view word) {
    tDecimalParts d;
    return SplitNumberWord(word, d);
}

namespace {

// Blanks that may stand before a typed number.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Skips digits from pos on and returns the run as a view.
std::string_view TakeDigits(std::string_view text, size_t& pos) {
    size_t n = DigitRun(text.substr(pos));
    std::string_view run = text.substr(pos, n);
    pos += n;
    return run;
}

// 1-based position of the character at the 0-based index pos.
int32_t Position(size_t pos) { return static_cast<int32_t>(std::min<size_t>(pos, INT32_MAX - 1) + 1); }

}  // namespace

int32_t TextToNumber(std::string_view text, tReal& value) {
    tDecimalParts d;
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) d.Negative = text[pos++] == '-';
    d.IntDigits = TakeDigits(text, pos);
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        d.FracDigits = TakeDigits(text, pos);
    }
    if (d.IntDigits.empty() && d.FracDigits.empty()) return Position(pos);
    if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) d.ExpNegative = text[pos++] == '-';
        d.ExpDigits = TakeDigits(text, pos);
        if (d.ExpDigits.empty()) return Position(pos);
    }
    if (pos < text.size()) return Position(pos);
    tReal v = 0.0L;
    if (!ConvertParts(d, v)) return Position(text.size());
    value = v;
    return 0;
}

// Just beyond the range a half may still round back into it.
bool RoundToInt32Edge(tReal v, int32_t& out) {
    if (!std::isfinite(v) || v < -2147483648.5L || v > 2147483647.5L) return false;
    tReal whole = std::floor(v);
    tReal rest = v - whole;  // exact: both lie within one binade's reach
    if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0.0L)) whole += 1.0L;
    if (whole > 2147483647.0L) return false;  // 2147483647.5 goes to the even 2^31
    out = static_cast<int32_t>(whole);
    return true;
}

namespace {

// Significant digits of the fixed text and of the wide exponent text.
constexpr int kFixedDigits = 18;
// Significant digits of the short exponent text.
constexpr int kExpDigits = 10;
// Significant digits of the trace log's 23-character exponent text.
constexpr int kExp23Digits = 15;
// The fixed text may have at most this many characters before the separator
// (a minus sign counts); longer ones take the exponent text.
constexpr int kMaxFixedIntChars = 10;
// From this magnitude on the number shows in the wide exponent text.
constexpr tReal kWideExpFrom = 1e36L;
// Up to this magnitude (the tReal nearest 1e-5) the short exponent text.
constexpr tReal kSmallExpUpTo = 1e-5L;

// A positive number rounded to N significant decimal digits: Digit[0] is the
// first digit and stands at the power of ten Exp.
struct tDigits {
    char Digit[24];
    int N = 0;
    int Exp = 0;
};

// The exact decimal digits of a positive finite number rounded to n places,
// ties to even (the C library's rounding; it respects no locale here since
// only digits and the exponent are read from its text).
void PrintedDigits(tReal a, int n, tDigits& d) {
    assert(n >= 1 && n <= 20 && a > 0.0L);
    char buf[64];
    int len = std::snprintf(buf, sizeof buf, "%.*Le", n - 1, static_cast<long double>(a));
    assert(len > 0 && len < static_cast<int>(sizeof buf));
    d.N = 0;
    int i = 0;
    for (; i < len && buf[i] != 'e'; ++i)
        if (IsDigit(buf[i]) && d.N < n) d.Digit[d.N++] = buf[i];
    assert(d.N == n && i < len);
    d.Exp = static_cast<int>(std::strtol(buf + i + 1, nullptr, 10));
}

// Multiplies x by 5^k; false when the product leaves 64 bits.
bool TimesPow5(uint64_t& x, int k) {
    for (; k > 0; --k)
        if (__builtin_mul_overflow(x, uint64_t{5}, &x)) return false;
    return true;
}

// True when the positive number a is exactly n * 10^q: both sides are split
// into an odd part and a power of two, using 10^q = 5^q * 2^q.
bool IsExactly(tReal a, uint64_t n, int q) {
    int e = 0;
    tReal frac = std::frexp(a, &e);
    uint64_t m = static_cast<uint64_t>(std::ldexp(frac, 64));
    e -= 64;
    int tzM = __builtin_ctzll(m), tzN = __builtin_ctzll(n);
    uint64_t oddM = m >> tzM, oddN = n >> tzN;
    if (q >= 0) {
        if (!TimesPow5(oddN, q)) return false;
        return oddM == oddN && e + tzM == tzN + q;
    }
    if (!TimesPow5(oddM, -q)) return false;
    return oddM == oddN && e + tzM - q == tzN;
}

// Adds one unit in the last of the first `keep` digits; a carry out of the
// first digit gives 1 followed by zeros and raises the exponent.
void RoundUpAt(tDigits& d, int keep) {
    for (int i = keep; i < d.N; ++i) d.Digit[i] = '0';
    int i = keep - 1;
    while (i >= 0 && d.Digit[i] == '9') d.Digit[i--] = '0';
    if (i >= 0) {
        ++d.Digit[i];
        return;
    }
    d.Digit[0] = '1';
    ++d.Exp;
}

// A positive finite number rounded half up to n significant digits. The C
// library rounds ties to even; a tie it rounded down is raised here.
void RoundedDigits(tReal a, int n, tDigits& d) {
    PrintedDigits(a, n, d);
    uint64_t digits = 0;
    for (int i = 0; i < n; ++i) digits = digits * 10 + static_cast<uint64_t>(d.Digit[i] - '0');
    if (IsExactly(a, digits * 10 + 5, d.Exp - n)) RoundUpAt(d, n);
}

// Appends the exponent as the sign and four digits.
void AppendExponent(std::string& out, int exp) {
    out.push_back(exp < 0 ? '-' : '+');
    int e = std::abs(exp);
    char four[4] = {char('0' + e / 1000 % 10), char('0' + e / 100 % 10), char('0' + e / 10 % 10),
                    char('0' + e % 10)};
    out.append(four, 4);
}

// "d<sep>ddd...E+dddd" from the digits, after `lead` (sign or blank).
std::string ExponentText(const char* lead, const tDigits& d, char sep) {
    std::string out(lead);
    out.push_back(d.Digit[0]);
    out.push_back(sep);
    out.append(d.Digit + 1, static_cast<size_t>(d.N - 1));
    out.push_back('E');
    AppendExponent(out, d.Exp);
    return out;
}

// The short exponent text: 10 digits rounded half up.
std::string ShortExponentText(tReal v, char sep) {
    tDigits d;
    RoundedDigits(std::fabs(v), kExpDigits, d);
    return ExponentText(v < 0 ? "-" : "", d, sep);
}

// Digits of the fixed text: 18 significant digits, and below 0.1 rounded once
// more, half up, at the 18th place after the separator.
void FixedDigits(tReal a, tDigits& d) {
    RoundedDigits(a, kFixedDigits, d);
    if (d.Exp <= -2) {
        int keep = kFixedDigits + 1 + d.Exp;
        if (d.Digit[keep] >= '5')
            RoundUpAt(d, keep);
        else
            for (int i = keep; i < d.N; ++i) d.Digit[i] = '0';
    }
}

// The fixed text without trailing zeros; false when more than ten characters
// would stand before the separator.
bool FixedText(tReal v, char sep, std::string& out) {
    tDigits d;
    FixedDigits(std::fabs(v), d);
    int intDigits = d.Exp >= 0 ? d.Exp + 1 : 1;
    if (intDigits + (v < 0 ? 1 : 0) > kMaxFixedIntChars) return false;
    char buf[40];
    int len = 0;
    if (v < 0) buf[len++] = '-';
    for (int i = 0; i < intDigits; ++i) buf[len++] = d.Exp >= 0 ? d.Digit[i] : '0';
    int sepAt = len;
    buf[len++] = sep;
    for (int place = 1; place <= kFixedDigits; ++place) {
        int i = d.Exp + place;
        buf[len++] = i >= 0 && i < d.N ? d.Digit[i] : '0';
    }
    while (len > sepAt + 1 && buf[len - 1] == '0') --len;
    if (len == sepAt + 1) len = sepAt;
    out.assign(buf, static_cast<size_t>(len));
    return true;
}

// Whole numbers that fit the fixed text, written directly.
bool WholeText(tReal v, std::string& out) {
    tReal a = std::fabs(v);
    if (a >= 1e10L || a != std::floor(a)) return false;
    uint64_t n = static_cast<uint64_t>(a);
    char buf[24];
    char* p = buf;
    if (v < 0) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, n).ptr;
    if (p - buf > kMaxFixedIntChars) return false;
    out.assign(buf, p);
    return true;
}

// Text for infinities and not-a-number, which arithmetic never lets through.
std::string NonFiniteText(tReal v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

}  // namespace

std::string NumberText(tReal v, char sep) {
    if (!std::isfinite(v)) return NonFiniteText(v);
    if (v == 0.0L) return "0";
    std::string out;
    if (WholeText(v, out)) return out;
    tReal a = std::fabs(v);
    if (a <= kSmallExpUpTo) return ShortExponentText(v, sep);
    if (a >= kWideExpFrom) {
        tDigits d;
        RoundedDigits(a, kFixedDigits, d);
        return ExponentText(v < 0 ? "-" : " ", d, sep);
    }
    if (FixedText(v, sep, out)) return out;
    return ShortExponentText(v, sep);
}

std::string ExpText23(tReal v) {
    if (!std::isfinite(v)) return NonFiniteText(v);
    tDigits d;
    if (v == 0.0L) {
        d.N = kExp23Digits;
        std::fill(d.Digit, d.Digit + d.N, '0');
        d.Exp = 0;
    } else {
        PrintedDigits(std::fabs(v), kExp23Digits, d);
    }
    return ExponentText(v < 0 ? "-" : " ", d, '.');
}
