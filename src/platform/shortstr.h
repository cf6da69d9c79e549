// tShortString: a byte string of at most 255 bytes held inline, like the
// length-prefixed strings the interpreter passes around. Appends that would
// pass 255 bytes are cut there. Used for tokenized lines on the hot paths,
// where a heap allocation per line would cost more than the line itself.
// tExecText is the same for the executed form of a stored line, which is
// longer than the line's text by its number and a blank.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

// Copies n bytes that may overlap (memmove). Lines are mostly short, and
// for up to 32 bytes a few word moves beat a call into the C library: all
// loads come before the stores, so overlapping ranges copy correctly.
inline void CopyBytes(char* dst, const char* src, std::size_t n) {
    if (n > 32) {
        std::memmove(dst, src, n);
    } else if (n >= 16) {
        char head[16], tail[16];
        std::memcpy(head, src, 16);
        std::memcpy(tail, src + n - 16, 16);
        std::memcpy(dst, head, 16);
        std::memcpy(dst + n - 16, tail, 16);
    } else if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + n - 8, 8);
        std::memcpy(dst, &head, 8);
        std::memcpy(dst + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + n - 4, 4);
        std::memcpy(dst, &head, 4);
        std::memcpy(dst + n - 4, &tail, 4);
    } else if (n > 0) {
        const char first = src[0], middle = src[n / 2], last = src[n - 1];
        dst[0] = first;
        dst[n / 2] = middle;
        dst[n - 1] = last;
    }
}

template <std::size_t Capacity>
class tBasicShortString {
    using tLen = std::conditional_t<(Capacity <= 255), uint8_t, uint16_t>;

public:
    static constexpr std::size_t kMaxLen = Capacity;

    tBasicShortString() = default;
    tBasicShortString(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
    // Copies move only the bytes in use: a line is usually a few bytes of
    // the 255, and the program cursor copies one for every line it visits.
    // The bytes behind the length are never read.
    tBasicShortString(const tBasicShortString& other) : fLen(other.fLen) { CopyBytes(fData, other.fData, fLen); }
    tBasicShortString& operator=(const tBasicShortString& other) {
        assign(other.view());
        return *this;
    }

    std::size_t size() const { return fLen; }
    bool empty() const { return fLen == 0; }
    const char* data() const { return fData; }
    char* data() { return fData; }
    // 0-based byte access; the caller keeps the index below size().
    char operator[](std::size_t i) const { return fData[i]; }
    char& operator[](std::size_t i) { return fData[i]; }
    uint8_t byte(std::size_t i) const { return static_cast<uint8_t>(fData[i]); }

    std::string_view view() const { return {fData, fLen}; }
    operator std::string_view() const { return view(); }  // NOLINT
    std::string str() const { return std::string(fData, fLen); }

    void clear() { fLen = 0; }
    // s may be (a part of) this string itself: the run loop builds a line
    // in the scanner's buffer and hands that buffer back to it.
    void assign(std::string_view s) {
        fLen = static_cast<tLen>(s.size() < kMaxLen ? s.size() : kMaxLen);
        CopyBytes(fData, s.data(), fLen);
    }
    // Appends as much of s as fits; returns false when something was cut.
    bool append(std::string_view s) {
        std::size_t room = kMaxLen - fLen;
        std::size_t n = s.size() < room ? s.size() : room;
        CopyBytes(fData + fLen, s.data(), n);
        fLen = static_cast<tLen>(fLen + n);
        return n == s.size();
    }
    bool push_back(char c) {
        if (fLen >= kMaxLen) return false;
        fData[fLen++] = c;
        return true;
    }
    // Sets the length after the caller wrote the bytes through data().
    void set_size(std::size_t n) {
        assert(n <= kMaxLen);
        fLen = static_cast<tLen>(n);
    }
    // Room left before the 255-byte limit.
    std::size_t room() const { return kMaxLen - fLen; }

    friend bool operator==(const tBasicShortString& a, const tBasicShortString& b) { return a.view() == b.view(); }
    friend bool operator==(const tBasicShortString& a, std::string_view b) { return a.view() == b; }

private:
    tLen fLen = 0;
    char fData[kMaxLen];
};

using tShortString = tBasicShortString<255>;

// The tokenized form of one line (format: tokenizer/const.h).
using tTextScan = tShortString;

// The executed form of a stored line: its number (at most 11 characters),
// one blank and its whole text, so that a text of 255 bytes is never cut.
constexpr std::size_t kMaxExecText = 11 + 1 + tShortString::kMaxLen;
using tExecText = tBasicShortString<kMaxExecText>;
