// tShortString: a byte string of at most 255 bytes held inline, like the
// length-prefixed strings the interpreter passes around. Appends that would
// pass 255 bytes are cut there. Used for tokenized lines on the hot paths,
// where a heap allocation per line would cost more than the line itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class tShortString {
public:
    static constexpr std::size_t kMaxLen = 255;

    tShortString() = default;
    tShortString(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
    // Copies move only the bytes in use: a line is usually a few bytes of
    // the 255, and the program cursor copies one for every line it visits.
    // The bytes behind the length are never read.
    tShortString(const tShortString& other) : fLen(other.fLen) { std::memcpy(fData, other.fData, fLen); }
    tShortString& operator=(const tShortString& other) {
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
        fLen = static_cast<uint8_t>(s.size() < kMaxLen ? s.size() : kMaxLen);
        if (fLen) std::memmove(fData, s.data(), fLen);
    }
    // Appends as much of s as fits; returns false when something was cut.
    bool append(std::string_view s) {
        std::size_t room = kMaxLen - fLen;
        std::size_t n = s.size() < room ? s.size() : room;
        if (n) std::memcpy(fData + fLen, s.data(), n);
        fLen = static_cast<uint8_t>(fLen + n);
        return n == s.size();
    }
    bool push_back(char c) {
        if (fLen >= kMaxLen) return false;
        fData[fLen++] = c;
        return true;
    }
    // Shortens the string to n bytes (no effect when it is already shorter).
    void truncate(std::size_t n) {
        if (n < fLen) fLen = static_cast<uint8_t>(n);
    }
    // Room left before the 255-byte limit.
    std::size_t room() const { return kMaxLen - fLen; }

    friend bool operator==(const tShortString& a, const tShortString& b) { return a.view() == b.view(); }
    friend bool operator==(const tShortString& a, std::string_view b) { return a.view() == b; }

private:
    uint8_t fLen = 0;
    char fData[kMaxLen];
};

// The tokenized form of one line (format: tokenizer/const.h).
using tTextScan = tShortString;
