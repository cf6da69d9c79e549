// tScreenCrt: the console. It always keeps a screen model (cells, cursor,
// colours, a 24-row text area) and shows it either on a real terminal (raw
// input, ANSI output) or as a plain transcript on standard output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct tPoint {
    int32_t X = 0;
    int32_t Y = 0;
};

enum tCrtColor : uint8_t {
    CrtClr_Black = 0,
    CrtClr_Blue = 1,
    CrtClr_Green = 2,
    CrtClr_Cyan = 3,
    CrtClr_Red = 4,
    CrtClr_Magenta = 5,
    CrtClr_Brown = 6,
    CrtClr_LightGray = 7,
    CrtClr_DarkGray = 8,
    CrtClr_LightBlue = 9,
    CrtClr_LightGreen = 10,
    CrtClr_LightCyan = 11,
    CrtClr_LightRed = 12,
    CrtClr_LightMagenta = 13,
    CrtClr_Yellow = 14,
    CrtClr_White = 15,
};

enum tCrtMode : uint8_t { tCrtMode_Normal = 0, tCrtMode_Silent = 1 };

// Byte-level access to the outside world, so that the console can be driven
// by a fake terminal in tests. ReadByte returns -1 at the end of input and
// -2 when the read was interrupted (Ctrl+C).
// Besides -1, -2 and -3, ReadByte may return -4 when the window size changed
// (the console then asks PollResize).
constexpr int kIOEnd = -1;
constexpr int kIOInterrupted = -2;
constexpr int kIOTimeout = -3;
constexpr int kIOResized = -4;

class tConsoleIO {
public:
    virtual ~tConsoleIO() = default;
    virtual int ReadByte() = 0;
    // Like ReadByte, but gives up after timeout_ms and returns -3 then
    // (used to tell a lone Esc from the start of an escape sequence).
    virtual int ReadByteTimeout(int timeout_ms) = 0;
    virtual void WriteBytes(std::string_view bytes) = 0;
    virtual void Flush() {}
    // True once after the window size changed, with the new size.
    virtual bool PollResize(int& /*columns*/, int& /*rows*/) { return false; }
    // True once after the process went on from a stop (Ctrl+Z, then fg).
    virtual bool PollContinued() { return false; }
};

class tScreenCrt {
public:
    // The console for this process: terminal mode when standard input and
    // output are terminals and TERM is not "dumb", transcript mode otherwise.
    static std::unique_ptr<tScreenCrt> CreateForProcess();
    // A transcript-mode console on the given byte stream (tests).
    static std::unique_ptr<tScreenCrt> CreateTranscript(std::unique_ptr<tConsoleIO> io);
    // A terminal-mode console on the given byte stream with a fixed size (tests).
    static std::unique_ptr<tScreenCrt> CreateTerminal(std::unique_ptr<tConsoleIO> io, int columns, int rows);

    virtual ~tScreenCrt() = default;

    tPoint fWinSizeMax{80, 25};  // the whole screen: columns, rows
    tPoint fWinSize{80, 23};     // the text area: columns, index of its last row
    tCrtColor fTextColorFG = CrtClr_LightGray;
    tCrtColor fTextColorBG = CrtClr_Black;
    tCrtMode fTextMode = tCrtMode_Normal;
    // Transcript mode: false when a line read is not written back (a script
    // run, whose output holds only what the program writes); the line end
    // that follows the read line is then not written either.
    bool fEchoInput = true;
    // Called after every key read, with the key (may be changed).
    std::function<void(void* sender, char& ch)> fOnReadKey;
    // The words Tab completes in the prompt's field; a keyword carries its
    // trailing blank ("PRINT "). Unset, Tab does nothing.
    std::function<std::vector<std::string>()> fOnCompletionWords;
    // Tab in a prompt field that holds only a line number: gives the stored
    // line's listing, false when there is none. Unset, the number stays.
    std::function<bool(int64_t nr, std::string& listing)> fOnLineListing;
    // The text the next prompt's field starts with, the cursor at its end
    // (a line offered for editing); that prompt takes it. A terminal only:
    // in transcript mode nothing reads it.
    std::string fPromptStart;
    // Set by every ReadString and ReadPromptString: the length of the line
    // read (trimmed). It is more than the field's width when the field kept
    // only its first characters (a longer line pasted, typed or read); the
    // text returned then holds only those.
    std::size_t fReadLength = 0;
    // Set by ReadPromptString at a terminal when Ctrl+D on an empty field
    // ended it; the input has not ended then (AtEndOfInput stays false).
    bool fEndKey = false;

    virtual bool IsTerminal() const = 0;

    virtual void ClrScr() = 0;
    // Takes the screen over without clearing it (a script run at a
    // terminal): the model starts blank with its cursor on the terminal's
    // cursor row (asked with a bounded wait; without an answer, on a fresh
    // last row of the text area), so that output follows what the shell
    // showed and scrolls as any command's does. In transcript mode and in
    // silent mode it only blanks the model.
    virtual void StartAtCursor() = 0;
    virtual void Write(std::string_view text) = 0;
    virtual void Writeln(std::string_view text) = 0;
    virtual void NextLine() = 0;
    // Text starting at column x of the current row, counted from 1.
    virtual void WriteX(std::string_view text, int32_t x) = 0;
    virtual void WritelnX(std::string_view text, int32_t x) = 0;
    virtual tPoint GetCursorPos() const = 0;
    virtual void SetCursorPos(int32_t x, int32_t y) = 0;
    virtual void SetTextColorFG(tCrtColor c) = 0;
    virtual void SetTextColorBG(tCrtColor c) = 0;
    virtual void WriteBoxFill(char ch, int32_t x, int32_t y, int32_t w, int32_t h, bool fill) = 0;

    // Waits for a key; a key without a character gives 0, and the next call
    // gives its PC scan code. 0 at the end of input.
    virtual char ReadKey() = 0;
    // Edits a line in a field of `width` characters at the cursor and returns
    // it trimmed; Esc (and Ctrl+C) give the empty text. At the end of input
    // the empty text comes back at once and AtEndOfInput() turns true.
    virtual std::string ReadString(int32_t width) = 0;
    // ReadString for the prompt: at a terminal its field also walks the
    // history of lines entered at the prompt (Up, Down) and completes words
    // (Tab), which INPUT's fields do not.
    virtual std::string ReadPromptString(int32_t width) { return ReadString(width); }
    virtual bool AtEndOfInput() const = 0;
    // From now on input reads as ended (its bytes went elsewhere: a program
    // read from standard input).
    virtual void EndInput() = 0;
    // Adds a line entered at the prompt to the Up/Down history.
    virtual void AddHistory(std::string_view line) = 0;

    // Output from another thread (the command channel) while ReadString
    // edits a field: BeginForeignOutput moves to a fresh row below the field;
    // EndForeignOutput shows the text left of the field on its row (the
    // prompt) and the half-typed field again. Without an active field both do
    // nothing; in transcript mode both do nothing.
    virtual void BeginForeignOutput() = 0;
    virtual void EndForeignOutput() = 0;

    // Gives the terminal back in its original (cooked) state, e.g. before a
    // started program uses it, and takes it over again afterwards. Both do
    // nothing in transcript mode.
    virtual void SuspendTerminal() = 0;
    virtual void ResumeTerminal() = 0;
    // Restores the terminal for good (exit paths). Safe to call repeatedly.
    virtual void Restore() = 0;

    // Sends buffered output on its way (before a pause, for instance).
    virtual void Flush() {}

    // Model access for tests: the character at a cell (0-based).
    virtual char CellChar(int32_t x, int32_t y) const = 0;
};

// The process's console, taken before the shell is built.
extern tScreenCrt* gScreen;
