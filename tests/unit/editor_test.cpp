// The terminal-mode console against a fake terminal: the field editor's keys,
// the width limit and wrapping, the history, Tab completion, ReadKey's scan
// codes, the control sequences sent (colours, scrolling, no colour when
// asked), resizes while editing and output from another thread in the
// middle of a field.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/screen_base.h"

namespace {

// A scripted terminal: bytes and stream statuses are handed out in order;
// after the script the stream ends (and a timed read times out first, so a
// final Esc is a lone Esc; kIOTimeout in the script is such a pause). A
// resize is announced by the status kIOResized and takes the next of the
// given sizes (40 x 20 when none is left).
class tFakeTerminal : public tConsoleIO {
public:
    tFakeTerminal(std::vector<int> script, std::string& output) : fScript(std::move(script)), fOut(output) {}
    int ReadByte() override {
        if (fPos >= fScript.size()) return kIOEnd;
        int b = fScript[fPos++];
        if (b == kIOResized) fResizePending = true;
        return b;
    }
    int ReadByteTimeout(int) override { return fPos >= fScript.size() ? kIOTimeout : ReadByte(); }
    void WriteBytes(std::string_view bytes) override { fOut.append(bytes); }
    bool PollResize(int& columns, int& rows) override {
        if (!fResizePending) return false;
        fResizePending = false;
        columns = kNewColumns;
        rows = kNewRows;
        if (fSizes < fSizeList.size()) {
            columns = fSizeList[fSizes].first;
            rows = fSizeList[fSizes++].second;
        }
        return true;
    }
    static constexpr int kNewColumns = 40;
    static constexpr int kNewRows = 20;
    std::vector<std::pair<int, int>> fSizeList;

private:
    std::vector<int> fScript;
    std::size_t fPos = 0;
    std::string& fOut;
    bool fResizePending = false;
    std::size_t fSizes = 0;
};

// Key names for the scripts.
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D", kHome = "\x1b[H",
                  kEnd = "\x1b[F", kIns = "\x1b[2~", kDel = "\x1b[3~", kBackspace = "\x7f", kEnter = "\r",
                  kEsc = "\x1b", kCtrlA = "\x01", kCtrlE = "\x05", kCtrlK = "\x0b", kCtrlU = "\x15",
                  kCtrlD = "\x04";

std::vector<int> Bytes(const std::string& keys) {
    std::vector<int> v;
    for (char c : keys) v.push_back(static_cast<unsigned char>(c));
    return v;
}

struct Term {
    explicit Term(std::vector<int> script, int columns = 80, int rows = 30, tTerminalOptions options = {},
                  std::vector<std::pair<int, int>> sizes = {})
        : screen(MakeTerminal(std::move(script), columns, rows, options, std::move(sizes))) {
        screen->ClrScr();
    }
    std::unique_ptr<tScreenCrt> MakeTerminal(std::vector<int> script, int columns, int rows,
                                             tTerminalOptions options, std::vector<std::pair<int, int>> sizes) {
        auto io = std::make_unique<tFakeTerminal>(std::move(script), out);
        io->fSizeList = std::move(sizes);
        return MakeTerminalScreen(std::move(io), columns, rows, options);
    }
    explicit Term(const std::string& keys) : Term(Bytes(keys)) {}
    std::string Row(int y, int width = 80) const {
        std::string s;
        for (int x = 0; x < width; ++x) s += screen->CellChar(x, y);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    std::string out;
    std::unique_ptr<tScreenCrt> screen;
};

TEST(FieldEditor, KeysEditTheField) {
    struct Case {
        std::string keys;
        const char* result;
    } cases[] = {
        {"abc" + kEnter, "abc"},
        {"  ab  " + kEnter, "ab"},
        {"ac" + kLeft + "b" + kEnter, "abc"},
        {"bc" + kHome + "a" + kEnd + "d" + kEnter, "abcd"},
        {"abc" + kBackspace + kEnter, "ab"},
        {"abc" + kHome + kDel + kEnter, "bc"},
        {"abc" + kLeft + kLeft + kIns + "XYZ" + kEnter, "aXYZ"},  // overwrite, then append
        {"abc" + kLeft + kRight + "d" + kEnter, "abcd"},
        {"bc" + kCtrlA + "a" + kCtrlE + "d" + kEnter, "abcd"},
        {"abcd" + kLeft + kLeft + kCtrlK + kEnter, "ab"},
        {"abcd" + kLeft + kCtrlU + kEnter, "d"},
        {"ab" + kHome + kCtrlD + kEnter, "b"},   // Ctrl+D in a non-empty field deletes
        {"abc" + kEsc, ""},
        {"\x1b[1;5C" "ok" + kEnter, "ok"},        // Ctrl+Right is Right; nothing to move over
        {"a\x1b[99~b\x1b[5~" + kEnter, "ab"},     // unknown keys do nothing
        {"a\xc3\xa4" + kEnter, "a\xe4"},          // UTF-8 "ä" is one character
    };
    for (const Case& k : cases) {
        Term t(k.keys);
        EXPECT_EQ(t.screen->ReadString(78), k.result) << k.keys;
    }
}

TEST(FieldEditor, FieldKeepsItsWidthAndWrapsOntoTheNextRow) {
    Term t(std::string(10, 'x') + kHome + "y" + kEnter + std::string(90, 'z') + kEnter);
    EXPECT_EQ(t.screen->ReadString(5), "xxxxx");
    t.screen->NextLine();
    t.screen->Write("> ");
    EXPECT_EQ(t.screen->ReadString(200), std::string(90, 'z'));
    EXPECT_EQ(t.Row(1), "> " + std::string(78, 'z'));
    EXPECT_EQ(t.Row(2), std::string(12, 'z'));
    EXPECT_EQ(t.screen->GetCursorPos().X, 12);

    // The prompt's field keeps to its row, also near the end of the text
    // area's last row; Enter leaves the start of the line on the row.
    Term b("PRINT 12345" + kEnter + std::string(80, 'w') + kLeft + kBackspace + kEnter);
    b.screen->Write("top");
    b.screen->SetCursorPos(70, 23);
    EXPECT_EQ(b.screen->ReadPromptString(255), "PRINT 12345");
    EXPECT_EQ(b.Row(0), "top");  // nothing scrolled
    EXPECT_EQ(b.Row(23), std::string(70, ' ') + "PRINT 1234");
    EXPECT_EQ(b.screen->GetCursorPos().X, 80);
    // A field ending exactly at a row's end leaves the cursor at that end.
    b.screen->SetCursorPos(60, 10);
    EXPECT_EQ(b.screen->ReadString(80), std::string(79, 'w'));
    EXPECT_EQ(b.screen->GetCursorPos().X, 59);
    EXPECT_EQ(b.Row(11), std::string(59, 'w'));
}

// The prompt's field scrolls sideways within its row: the cursor stays in
// view, Home shows the start again. Characters past the field's width are
// refused with a bell, and fReadLength tells how long the line was.
TEST(FieldEditor, PromptFieldScrollsSidewaysAndCountsWhatItRefused) {
    const std::string line = "REM " + std::string(96, 'a') + "b";  // 101 characters
    Term t(line + kEnter + line + kHome + kEnter);
    t.screen->Write("> ");
    EXPECT_EQ(t.screen->ReadPromptString(255), line);
    EXPECT_EQ(t.Row(0), "> " + line.substr(0, 78));  // Enter shows the start
    EXPECT_EQ(t.screen->fReadLength, line.size());
    t.screen->NextLine();
    t.screen->Write("> ");
    EXPECT_EQ(t.screen->ReadPromptString(255), line);
    EXPECT_EQ(t.Row(1), "> " + line.substr(0, 78));

    // While the cursor is at the end, the row shows the line's tail (seen
    // from Tab's word list, which is asked while the field is being edited).
    Term tail(line + "\t" + kEnter);
    std::string row;
    tail.screen->fOnCompletionWords = [&] {
        row = tail.Row(0);
        return std::vector<std::string>{};
    };
    tail.screen->Write("> ");
    EXPECT_EQ(tail.screen->ReadPromptString(255), line);
    EXPECT_EQ(row, "> " + line.substr(line.size() - 77));
    EXPECT_EQ(tail.out.find('\a'), std::string::npos);

    struct Case {
        std::string keys;
        std::size_t kept, length;
        bool bell;
    } cases[] = {
        {std::string(260, 'x') + kEnter, 255, 260, true},
        {std::string(255, 'x') + "     " + kEnter, 255, 255, true},       // refused blanks do not count
        {std::string(260, 'x') + kBackspace + kEnter, 254, 254, true},     // an edit after the bell
        {std::string(250, 'x') + "   " + kEnter, 250, 250, false},
    };
    for (const Case& k : cases) {
        Term c(k.keys);
        EXPECT_EQ(c.screen->ReadPromptString(255).size(), k.kept);
        EXPECT_EQ(c.screen->fReadLength, k.length);
        EXPECT_EQ(c.out.find('\a') != std::string::npos, k.bell);
    }
}

TEST(FieldEditor, EnterLeavesTheTextEscBlanksTheField) {
    Term t("hello" + kEnter + "gone" + kEsc);
    t.screen->Write("> ");
    EXPECT_EQ(t.screen->ReadString(78), "hello");
    EXPECT_EQ(t.screen->GetCursorPos().X, 7);
    t.screen->NextLine();
    t.screen->Write("> ");
    EXPECT_EQ(t.screen->ReadString(78), "");
    EXPECT_EQ(t.Row(0), "> hello");
    EXPECT_EQ(t.Row(1), ">");
    EXPECT_EQ(t.screen->GetCursorPos().X, 2);
}

TEST(FieldEditor, UpAndDownWalkThePromptsHistoryOnlyAtThePrompt) {
    Term t(kUp + kUp + kUp + kEnter + kUp + kDown + kEnter + "new" + kUp + kDown + kEnter + kUp + "in" + kUp +
           kEnter);
    t.screen->AddHistory("first");
    t.screen->AddHistory("second");
    t.screen->AddHistory("second");  // a repeat is kept once
    EXPECT_EQ(t.screen->ReadPromptString(78), "first");
    EXPECT_EQ(t.screen->ReadPromptString(78), "");     // Down returns to the empty line
    EXPECT_EQ(t.screen->ReadPromptString(78), "new");  // and to what was being typed
    EXPECT_EQ(t.screen->ReadString(80), "in");         // INPUT's field has no history
}

TEST(FieldEditor, TabCompletesTheWordBeforeTheCursor) {
    const std::vector<std::string> words = {"print ", "pos", "ScrClear ", "ScrColor ", "COUNT", "COUNTER", "A$"};
    struct Case {
        std::string keys;
        const char* result;
    } cases[] = {
        {"pri\t", "print"},                    // a unique keyword with its blank (trimmed here)
        {"pri\tx", "print x"},
        {"PRI\tx", "PRINT x"},                 // the case of what was typed
        {"10 scrc\t", "10 scrc"},              // ScrClear and ScrColor share only "scrc"
        {"scrc\t\tx", "scrclear x"},           // a second Tab shows the first candidate
        {"scrc\t\t\tx", "scrcolor x"},         // a third the next one
        {"ScrC\t\t\t\tx", "ScrClear x"},        // mixed case keeps the candidate's own; cycles round
        {"print co\t", "print count"},
        {"x = a\t+1", "x = a$+1"},
        {"zz\t", "zz"},                        // no candidate: nothing changes
        {"\t", ""},
        {"ab" + kHome + "p\t", "pab"},        // "p" starts "print" and "pos": their common start is "p"
        {"po\t(1)", "pos(1)"},
        {"pri x" + kLeft + kLeft + "\ty", "print yx"},  // the blank that follows is used
        {"p x" + kLeft + kLeft + "\t\t\t", "print x"},  // cycling keeps it
    };
    for (const Case& k : cases) {
        Term t(k.keys + kEnter);
        t.screen->fOnCompletionWords = [&] { return words; };
        EXPECT_EQ(t.screen->ReadPromptString(78), k.result) << k.keys;
    }
    Term input("pri\t" + kEnter);
    input.screen->fOnCompletionWords = [&] { return words; };
    EXPECT_EQ(input.screen->ReadString(80), "pri");  // Tab does nothing in INPUT's field
}

// Tab in a field of only a line number shows that line's listing, whole or
// not at all (a bell then); the field can also start with a text.
TEST(FieldEditor, TabOnALineNumberShowsItsListing) {
    const std::string longLine = "30 print \"" + std::string(66, 'x') + "\"";  // 77 characters
    auto listing = [&](int64_t nr, std::string& text) {
        if (nr == 20) text = "20 print \"B\"";
        if (nr == 30) text = longLine;
        return nr == 20 || nr == 30;
    };
    struct Case {
        std::string keys;
        std::string result;
        bool bell;
    } cases[] = {
        {"20\t", "20 print \"B\"", false},
        {"  20  \t", "20 print \"B\"", false},        // blanks around the number
        {"020\t", "20 print \"B\"", false},
        {"20\tx", "20 print \"B\"x", false},          // the cursor stands at its end
        {"20" + kHome + "\t", "20 print \"B\"", false},
        {"21\t", "21", true},                          // no such line: the field stays
        {"99999999999999999999\t", "99999999999999999999", true},
        {"0\t", "0", true},
        {"30\t", longLine, false},                     // fits the 78 columns
        {"2 0\t", "2 0", false},                       // not one number: completion, no candidate
        {"20 p\t", "20 print", false},                 // ordinary completion after a number
    };
    for (const Case& k : cases) {
        Term t(k.keys + kEnter);
        t.screen->fOnCompletionWords = [] { return std::vector<std::string>{"print "}; };
        t.screen->fOnLineListing = listing;
        EXPECT_EQ(t.screen->ReadPromptString(78), k.result) << k.keys;
        EXPECT_EQ(t.out.find('\a') != std::string::npos, k.bell) << k.keys;
    }
    Term narrow("30\t" + kEnter);  // a listing longer than the field widens it
    narrow.screen->fOnLineListing = listing;
    EXPECT_EQ(narrow.screen->ReadPromptString(60), longLine);
    EXPECT_EQ(narrow.out.find('\a'), std::string::npos);

    Term start("x" + kEnter + "y" + kEnter + "z" + kEnter);
    start.screen->fPromptStart = "10 ";
    EXPECT_EQ(start.screen->ReadPromptString(78), "10 x");  // the cursor after the blank
    start.screen->fPromptStart = "10 ";
    EXPECT_EQ(start.screen->ReadString(78), "y");           // INPUT's field starts empty
    EXPECT_EQ(start.screen->ReadPromptString(78), "10 z");  // the prompt that comes takes it
    Term input("20\t" + kEnter);
    input.screen->fOnLineListing = listing;
    EXPECT_EQ(input.screen->ReadString(80), "20");
}

// Ctrl+D on an empty field: INPUT's field answers empty and reading goes
// on; the prompt's field tells the shell (fEndKey) without ending the
// input. Only the terminal's own end of input ends it.
TEST(FieldEditor, EndOfInputAndInterrupt) {
    Term t(Bytes(kCtrlD + "x" + kEnter + kCtrlD));
    EXPECT_EQ(t.screen->ReadString(80), "");
    EXPECT_FALSE(t.screen->AtEndOfInput());
    EXPECT_EQ(t.screen->ReadString(80), "x");
    EXPECT_EQ(t.screen->ReadPromptString(255), "");
    EXPECT_TRUE(t.screen->fEndKey);
    EXPECT_FALSE(t.screen->AtEndOfInput());
    EXPECT_EQ(t.screen->ReadPromptString(255), "");
    EXPECT_FALSE(t.screen->fEndKey);
    EXPECT_TRUE(t.screen->AtEndOfInput());
    EXPECT_EQ(t.screen->ReadString(78), "");

    std::vector<int> script = Bytes("half");
    script.push_back(kIOInterrupted);
    Term i(script);
    EXPECT_EQ(i.screen->ReadString(78), "");
    EXPECT_FALSE(i.screen->AtEndOfInput());
    EXPECT_EQ(i.Row(0), "");
}

TEST(TerminalScreen, ReadKeyGivesScanCodesAfterZero) {
    struct Case {
        std::string keys;
        int scan;
    } cases[] = {{kUp, 72},      {kDown, 80},       {kLeft, 75},       {kRight, 77},     {kHome, 71},
                 {"\x1b[1~", 71}, {kEnd, 79},        {"\x1b[4~", 79},   {kIns, 82},       {kDel, 83},
                 {"\x1bOP", 59},  {"\x1b[15~", 63},  {"\x1b[21~", 68},  {"\x1b[[A", 59},  {"\x1bOH", 71},
                 {"\x1b[5~", 73}, {"\x1b[6~", 81},   {"\x1b[23~", 133}, {"\x1b[24~", 134}, {"\x1b[Z", 15}};
    for (const Case& k : cases) {
        Term t(k.keys + "a");
        EXPECT_EQ(t.screen->ReadKey(), 0) << k.keys.substr(1);
        EXPECT_EQ(static_cast<unsigned char>(t.screen->ReadKey()), k.scan) << k.keys.substr(1);
        EXPECT_EQ(t.screen->ReadKey(), 'a') << k.keys.substr(1);
    }
    Term t(kEnter + kBackspace + kEsc);
    EXPECT_EQ(t.screen->ReadKey(), 13);
    EXPECT_EQ(t.screen->ReadKey(), 8);
    EXPECT_EQ(t.screen->ReadKey(), 27);  // a lone Esc
    EXPECT_EQ(t.screen->ReadKey(), 0);   // the end of input
    EXPECT_TRUE(t.screen->AtEndOfInput());

    // Esc with a byte straight after it is Alt and that key: ignored. Esc,
    // a pause, then a key is Esc and then the key.
    std::vector<int> script = Bytes("\x1b" "b" "a" "\x1b");
    script.push_back(kIOTimeout);
    script.push_back('c');
    for (int b : Bytes(std::string(1000, '\x1b'))) script.push_back(b);  // quick presses in a row: one Esc
    script.push_back(kIOTimeout);
    script.push_back('d');
    Term alt(script);
    EXPECT_EQ(alt.screen->ReadKey(), 'a');
    EXPECT_EQ(alt.screen->ReadKey(), 27);
    EXPECT_EQ(alt.screen->ReadKey(), 'c');
    EXPECT_EQ(alt.screen->ReadKey(), 27);
    EXPECT_EQ(alt.screen->ReadKey(), 'd');
}

// At a UTF-8 terminal a typed character beyond Latin-1 (three and four byte
// sequences, and the C1 controls) is refused with a bell, in the field and by
// ReadKey, and nothing of it enters; bytes that form no character are
// skipped without a bell.
TEST(FieldEditor, CharactersBeyondLatin1AreRefusedAudibly) {
    struct Case {
        std::string keys;
        const char* result;
        int bells;
    } cases[] = {
        {"gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac" + kEnter, "gr\xfc\xdf" "e", 1},  // "grüße €"
        {"a\xf0\x9f\x98\x80" "b" + kEnter, "ab", 1},                               // an emoji
        {"a\xc2\x85" "b\xe2\x80\x9c" + kEnter, "ab", 2},                          // U+0085, U+201C
        {"a\x80\xbf" "b\xc3" + kEnter, "ab", 0},                                   // no characters
    };
    for (const Case& k : cases) {
        Term t(k.keys);
        EXPECT_EQ(t.screen->ReadString(78), k.result) << k.keys;
        EXPECT_EQ(std::count(t.out.begin(), t.out.end(), '\a'), k.bells) << k.keys;
    }
    Term key("\xe2\x82\xac" "x");
    EXPECT_EQ(key.screen->ReadKey(), 'x');
    EXPECT_EQ(std::count(key.out.begin(), key.out.end(), '\a'), 1);
}

TEST(FieldEditor, AltKeysDoNotThrowTheLineAway) {
    Term t("ab\x1b" "bc\x1b\xc3\xa4" "d\x1b" + kLeft + "e" + kEnter);
    EXPECT_EQ(t.screen->ReadPromptString(78), "abced");  // Alt+Left is Left
}

TEST(TerminalScreen, SendsColoursCursorMovesAndScrollRegion) {
    Term t(std::vector<int>{}, 80, 30);
    EXPECT_TRUE(t.screen->IsTerminal());
    EXPECT_EQ(t.screen->fWinSizeMax.Y, 30);
    EXPECT_EQ(t.screen->fWinSize.Y, 23);
    EXPECT_NE(t.out.find("\x1b[1;24r"), std::string::npos);  // scrolling stays in the top 24 rows
    t.out.clear();
    t.screen->SetTextColorFG(CrtClr_Yellow);
    t.screen->SetTextColorBG(CrtClr_Blue);
    t.screen->SetCursorPos(10, 5);
    t.screen->Write("A");
    EXPECT_EQ(t.out, "\x1b[6;11H\x1b[93;44mA");
    t.screen->SetTextColorFG(CrtClr_LightGray);
    t.screen->SetTextColorBG(CrtClr_Black);
    t.out.clear();
    t.screen->Write("\x01");  // control characters show as "?"
    EXPECT_EQ(t.out, "\x1b[39;49m?");

    Term plain(std::vector<int>{}, 80, 30, tTerminalOptions{false, true, false});
    plain.screen->SetTextColorFG(CrtClr_Red);
    plain.screen->Write("x");
    EXPECT_EQ(plain.out.find("m"), std::string::npos);  // no SGR at all
}

TEST(TerminalScreen, SmallTerminalHasASmallerTextArea) {
    Term t(std::vector<int>{}, 50, 10);
    EXPECT_EQ(t.screen->fWinSizeMax.X, 50);
    EXPECT_EQ(t.screen->fWinSize.X, 50);
    EXPECT_EQ(t.screen->fWinSize.Y, 9);
    for (int i = 0; i < 12; ++i) t.screen->Writeln(std::to_string(i));
    EXPECT_EQ(t.Row(0), "3");
    EXPECT_EQ(t.Row(8), "11");
}

TEST(TerminalScreen, ResizeWhileEditingKeepsWorking) {
    std::vector<int> script = Bytes("abc");
    script.push_back(kIOResized);
    for (int b : Bytes(std::string(60, 'd') + kEnter)) script.push_back(b);
    Term t(script);
    t.screen->Write("> ");
    std::string got = t.screen->ReadString(78);
    EXPECT_EQ(t.screen->fWinSizeMax.X, tFakeTerminal::kNewColumns);
    EXPECT_EQ(t.screen->fWinSizeMax.Y, tFakeTerminal::kNewRows);
    EXPECT_EQ(t.screen->fWinSize.X, tFakeTerminal::kNewColumns);
    EXPECT_EQ(t.screen->fWinSize.Y, 19);
    EXPECT_EQ(got, "abc" + std::string(60, 'd'));  // the field wraps at column 40
    EXPECT_EQ(t.Row(0, 40), "> abc" + std::string(35, 'd'));
    EXPECT_EQ(t.Row(1, 40), std::string(25, 'd'));
}

// Fills an 80 x 25 screen with numbered rows up to a prompt on row 20.
std::vector<int> ShrinkScript(const std::vector<std::pair<int, int>>& sizes, const std::string& after) {
    std::vector<int> script = Bytes("ab");
    for (std::size_t i = 0; i < sizes.size(); ++i) script.push_back(kIOResized);
    for (int b : Bytes(after)) script.push_back(b);
    return script;
}

TEST(TerminalScreen, ShrinkingKeepsTheRowsThatEndAtTheCursor) {
    std::vector<std::pair<int, int>> sizes = {{60, 15}};
    Term t(ShrinkScript(sizes, "c" + kEnter), 80, 25, {}, sizes);
    for (int i = 0; i < 20; ++i) t.screen->Writeln("row " + std::to_string(i));
    t.screen->Write("> ");
    EXPECT_EQ(t.screen->ReadPromptString(78), "abc");
    EXPECT_EQ(t.Row(14, 60), "> abc");  // the prompt's row is the last one
    EXPECT_EQ(t.Row(0, 60), "row 6");
    EXPECT_EQ(t.screen->GetCursorPos().Y, 14);
    // Where the text was drawn on the terminal: the field's row after the repaint.
    EXPECT_NE(t.out.find("\x1b[15;3Ha"), std::string::npos);

    // Down to one cell and back: everything comes back, the field too.
    std::vector<std::pair<int, int>> tiny = {{1, 1}, {80, 25}};
    Term u(ShrinkScript(tiny, "c" + kEnter), 80, 25, {}, tiny);
    for (int i = 0; i < 20; ++i) u.screen->Writeln("row " + std::to_string(i) + std::string(70, '.') + "|");
    u.screen->Write("> ");
    EXPECT_EQ(u.screen->ReadPromptString(78), "abc");
    for (int i = 0; i < 20; ++i) EXPECT_EQ(u.Row(i), "row " + std::to_string(i) + std::string(70, '.') + "|");
    EXPECT_EQ(u.Row(20), "> abc");
    EXPECT_EQ(u.screen->GetCursorPos().Y, 20);
}

TEST(TerminalScreen, ForeignOutputGoesBelowTheFieldAndTheFieldComesBack) {
    Term t("ab" + kEnter);
    t.screen->Write("> ");
    bool injected = false;
    // The key hook runs with the console unlocked between keys, where the
    // command channel's thread would come in.
    t.screen->fOnReadKey = [&](void*, char& ch) {
        if (ch != 'b' || injected) return;
        injected = true;
        t.screen->BeginForeignOutput();
        t.screen->Writeln("from the channel");
        t.screen->EndForeignOutput();
    };
    EXPECT_EQ(t.screen->ReadString(78), "ab");
    EXPECT_EQ(t.Row(0), "> a");
    EXPECT_EQ(t.Row(1), "from the channel");
    EXPECT_EQ(t.Row(2), "> ab");
    // Without a field, both do nothing visible.
    t.screen->NextLine();
    t.screen->BeginForeignOutput();
    t.screen->EndForeignOutput();
    EXPECT_EQ(t.screen->GetCursorPos().Y, 3);
}

TEST(TerminalScreen, OutputBeforeTheFirstClearIsPlainAndRestoreLeavesTheScreen) {
    std::string out;
    auto screen = MakeTerminalScreen(std::make_unique<tFakeTerminal>(std::vector<int>{}, out), 80, 24, {});
    screen->Writeln("banner");
    EXPECT_EQ(out, "banner\r\n");
    screen->Restore();
    screen->Restore();
    EXPECT_EQ(out, "banner\r\n");

    Term t(std::vector<int>{});
    t.screen->Writeln("bye");
    t.out.clear();
    t.screen->Restore();
    EXPECT_EQ(t.out.find("\x1b[?1049"), std::string::npos);  // never the alternate screen
    EXPECT_NE(t.out.find("\x1b[r"), std::string::npos);
    EXPECT_NE(t.out.find("\x1b[?25h"), std::string::npos);
}

}  // namespace
