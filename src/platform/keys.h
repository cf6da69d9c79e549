// tKeyReader: turns the bytes a terminal sends into keys: characters, and
// the PC scan codes of the cursor, editing and function keys (decoded from
// their escape sequences); UTF-8 input becomes single characters.
#pragma once

#include <cstdint>

#include "platform/screen.h"

// The PC scan codes the console reports.
enum tScanCode : uint8_t {
    scan_ShiftTab = 15,
    scan_F1 = 59,
    scan_F10 = 68,
    scan_Home = 71,
    scan_Up = 72,
    scan_PgUp = 73,
    scan_Left = 75,
    scan_Right = 77,
    scan_End = 79,
    scan_Down = 80,
    scan_PgDn = 81,
    scan_Ins = 82,
    scan_Del = 83,
    scan_F11 = 133,
    scan_F12 = 134,
};

// tk_Refused: a character was typed that the console's characters (single
// bytes, shown as Latin-1) cannot hold, such as "€" or an emoji.
struct tKey {
    enum tKind : uint8_t { tk_Char, tk_Scan, tk_End, tk_Interrupt, tk_Resize, tk_None, tk_Refused };
    tKind Kind = tk_None;
    uint8_t Code = 0;  // the character or the scan code
};

class tKeyReader {
public:
    tKeyReader(tConsoleIO& io, bool utf8) : fIO(io), fUtf8(utf8) {}
    // Waits for the next key. Unknown sequences give tk_None.
    tKey Read();

private:
    int NextByte();
    int NextByteSoon();
    tKey ReadEscape();
    tKey ReadCsi();
    tKey ReadUtf8(int lead);

    tConsoleIO& fIO;
    bool fUtf8;
    int fPushedBack = -1;  // a byte read too far (after a lone Esc)
};
