// Key decoding for terminal mode: xterm / VT escape sequences to PC scan
// codes (kept as tables), UTF-8 sequences to one-byte characters.
#include "platform/keys.h"

#include <array>
#include <string>

namespace {

// How long to wait for the rest of an escape sequence before a lone Esc is
// taken as the Esc key; sequences arrive in one piece, even over a network.
constexpr int kSequenceTimeoutMs = 80;
// Longest parameter text of a sequence we still read; longer ones are junk.
constexpr std::size_t kMaxSequenceLen = 16;
// Numbers of "ESC [ n ~" keys stay below this; reading stops past it, so a
// long run of digits can neither overflow nor name a key.
constexpr int kMaxTildeNumber = 100;

struct LetterKey {
    char letter;
    uint8_t scan;
};
// Final letters of "ESC [ ..." and "ESC O ...".
constexpr std::array<LetterKey, 11> kLetterKeys{{
    {'A', scan_Up}, {'B', scan_Down}, {'C', scan_Right}, {'D', scan_Left}, {'H', scan_Home},
    {'F', scan_End}, {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}, {'Z', scan_ShiftTab},
}};

struct TildeKey {
    int number;
    uint8_t scan;
};
// "ESC [ n ~" keys.
constexpr std::array<TildeKey, 20> kTildeKeys{{
    {1, scan_Home}, {2, scan_Ins}, {3, scan_Del}, {4, scan_End}, {5, scan_PgUp}, {6, scan_PgDn},
    {7, scan_Home}, {8, scan_End}, {11, 59}, {12, 60}, {13, 61}, {14, 62}, {15, 63}, {17, 64},
    {18, 65}, {19, 66}, {20, 67}, {21, 68}, {23, scan_F11}, {24, scan_F12},
}};

tKey Scan(uint8_t code) { return code ? tKey{tKey::tk_Scan, code} : tKey{}; }

tKey FromLetter(char letter) {
    for (const LetterKey& k : kLetterKeys)
        if (k.letter == letter) return Scan(k.scan);
    return {};
}

tKey FromTilde(int number) {
    for (const TildeKey& k : kTildeKeys)
        if (k.number == number) return Scan(k.scan);
    return {};
}

// A stream status as a key.
tKey FromStatus(int b) {
    if (b == kIOEnd) return {tKey::tk_End, 0};
    if (b == kIOInterrupted) return {tKey::tk_Interrupt, 0};
    if (b == kIOResized) return {tKey::tk_Resize, 0};
    return {};
}

}  // namespace

tKey tKeyReader::Read() {
    int b = NextByte();
    if (b < 0) return FromStatus(b);
    if (b == 27) return ReadEscape();
    if (b >= 128 && fUtf8) return ReadUtf8(b);
    return {tKey::tk_Char, static_cast<uint8_t>(b)};
}

int tKeyReader::NextByte() {
    if (fPushedBack >= 0) {
        int b = fPushedBack;
        fPushedBack = -1;
        return b;
    }
    for (;;) {
        int b = fIO.ReadByte();
        if (b != kIOTimeout) return b;
    }
}

int tKeyReader::NextByteSoon() {
    if (fPushedBack >= 0) return NextByte();
    return fIO.ReadByteTimeout(kSequenceTimeoutMs);
}

// Esc alone is the Esc key. Esc followed at once by a byte that starts no
// known sequence is an Alt combination (Alt+b sends "ESC b"): the terminal
// sends both together, a person cannot, so it is ignored rather than taken
// as Esc (which would throw the field away).
tKey tKeyReader::ReadEscape() {
    int b = NextByteSoon();
    // Alt with a key that sends a sequence itself ("ESC ESC [ A" for Alt+Up)
    // is that key; quick Esc presses in a row are one Esc. A loop, not a
    // recursion: a flood of Esc bytes must not exhaust the stack.
    while (b == 27) {
        int next = NextByteSoon();
        if (next < 0) return {tKey::tk_Char, 27};
        b = next;
    }
    if (b == '[') return ReadCsi();
    if (b == 'O') {
        int c = NextByteSoon();
        return c >= 0 ? FromLetter(static_cast<char>(c)) : tKey{};
    }
    // A status (the end of input, a signal) stays pending for the next Read.
    if (b < 0) return {tKey::tk_Char, 27};
    if (b >= 128 && fUtf8) ReadUtf8(b);  // Alt with a non-ASCII character
    return {};
}

// "ESC [" parameters, intermediates and a final byte. Modifiers (";5") are
// ignored: Ctrl+Right is Right.
tKey tKeyReader::ReadCsi() {
    std::string params;
    for (;;) {
        int b = NextByteSoon();
        if (b < 0) return {};
        if (b == '[' && params.empty()) {  // the Linux console's F1..F5: ESC [ [ A..E
            int c = NextByteSoon();
            return c >= 'A' && c <= 'E' ? Scan(static_cast<uint8_t>(59 + c - 'A')) : tKey{};
        }
        if (b >= 0x40 && b <= 0x7e) {
            if (b != '~') return FromLetter(static_cast<char>(b));
            int number = 0;
            for (char c : params) {
                if (c < '0' || c > '9') break;
                if (number >= kMaxTildeNumber) return {};
                number = number * 10 + (c - '0');
            }
            return FromTilde(number);
        }
        if (b < 0x20 || params.size() >= kMaxSequenceLen) return {};
        params += static_cast<char>(b);
    }
}

// Characters U+00A0..U+00FF become that one byte; any other character is
// refused (the user hears it), and bytes that form no character are skipped.
tKey tKeyReader::ReadUtf8(int lead) {
    int follow = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    uint32_t code = static_cast<uint32_t>(lead) & (0x3fu >> follow);
    for (int i = 0; i < follow; ++i) {
        int b = NextByteSoon();
        if (b < 0 || (b & 0xc0) != 0x80) {
            if (b >= 0) fPushedBack = b;
            return {};
        }
        code = (code << 6) | (static_cast<uint32_t>(b) & 0x3f);
    }
    if (follow == 0) return {};
    if (code < 0xa0 || code > 0xff) return {tKey::tk_Refused, 0};
    return {tKey::tk_Char, static_cast<uint8_t>(code)};
}
