// The terminal-mode console against a fake terminal: the field editor's keys,
// the width limit, the history, ReadKey's scan codes, the control sequences
// sent (colours, scrolling, no colour when asked), a resize while editing
// and output from another thread in the middle of a field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/screen_base.h"

namespace {

// A scripted terminal: bytes and stream statuses are handed out in order;
// after the script the stream ends (and a timed read times out first, so a
// final Esc is a lone Esc). A resize is announced by the status kIOResized.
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
        return true;
    }
    static constexpr int kNewColumns = 40;
    static constexpr int kNewRows = 20;

private:
    std::vector<int> fScript;
    std::size_t fPos = 0;
    std::string& fOut;
    bool fResizePending = false;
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
    explicit Term(std::vector<int> script, int columns = 80, int rows = 30, tTerminalOptions options = {})
        : screen(MakeTerminalScreen(std::make_unique<tFakeTerminal>(std::move(script), out), columns, rows,
                                    options)) {
        screen->ClrScr();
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

TEST(FieldEditor, FieldNeverGrowsPastItsWidthOrTheRow) {
    Term t(std::string(10, 'x') + kHome + "y" + kEnter + std::string(90, 'z') + kEnter);
    EXPECT_EQ(t.screen->ReadString(5), "xxxxx");
    t.screen->NextLine();
    t.screen->Write("> ");
    EXPECT_EQ(t.screen->ReadString(200), std::string(78, 'z'));  // the row ends at column 80
    EXPECT_EQ(t.Row(1), "> " + std::string(78, 'z'));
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

TEST(FieldEditor, UpAndDownWalkTheHistory) {
    Term t(kUp + kUp + kUp + kEnter + kUp + kDown + kEnter + "new" + kUp + kDown + kEnter);
    t.screen->AddHistory("first");
    t.screen->AddHistory("second");
    t.screen->AddHistory("second");  // a repeat is kept once
    EXPECT_EQ(t.screen->ReadString(78), "first");
    EXPECT_EQ(t.screen->ReadString(78), "");     // Down returns to the empty line
    EXPECT_EQ(t.screen->ReadString(78), "new");  // and to what was being typed
}

TEST(FieldEditor, EndOfInputAndInterrupt) {
    Term t(Bytes(kCtrlD));
    EXPECT_EQ(t.screen->ReadString(78), "");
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
                 {"\x1bOP", 59},  {"\x1b[15~", 63},  {"\x1b[21~", 68},  {"\x1b[[A", 59},  {"\x1bOH", 71}};
    for (const Case& k : cases) {
        Term t(k.keys + "a");
        EXPECT_EQ(t.screen->ReadKey(), 0) << k.keys.substr(1);
        EXPECT_EQ(t.screen->ReadKey(), k.scan) << k.keys.substr(1);
        EXPECT_EQ(t.screen->ReadKey(), 'a') << k.keys.substr(1);
    }
    Term t(kEnter + kBackspace + kEsc);
    EXPECT_EQ(t.screen->ReadKey(), 13);
    EXPECT_EQ(t.screen->ReadKey(), 8);
    EXPECT_EQ(t.screen->ReadKey(), 27);  // a lone Esc
    EXPECT_EQ(t.screen->ReadKey(), 0);   // the end of input
    EXPECT_TRUE(t.screen->AtEndOfInput());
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
    EXPECT_EQ(got, "abc" + std::string(35, 'd'));  // the field now ends at column 40
    EXPECT_EQ(t.Row(0, 40), "> abc" + std::string(35, 'd'));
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
