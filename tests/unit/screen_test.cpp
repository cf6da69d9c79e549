// The console in transcript mode and its screen model: the exact bytes a
// session writes, line input with its width limit and line ends, the end of
// input, silent mode, and the model's wrapping, scrolling and clipping.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/screen.h"

namespace {

// Input from a string (or an endless run of one byte), output into a string.
class tStringIO : public tConsoleIO {
public:
    tStringIO(std::string input, std::string& output) : fIn(std::move(input)), fOut(output) {}
    // Input of `count` copies of `byte` with no line end, made on the fly.
    static std::unique_ptr<tStringIO> Endless(char byte, std::size_t count, std::string& output) {
        auto io = std::make_unique<tStringIO>("", output);
        io->fEndlessByte = byte;
        io->fEndlessLeft = count;
        return io;
    }
    int ReadByte() override {
        if (fEndlessLeft > 0) {
            --fEndlessLeft;
            return static_cast<unsigned char>(fEndlessByte);
        }
        return fPos < fIn.size() ? static_cast<unsigned char>(fIn[fPos++]) : kIOEnd;
    }
    int ReadByteTimeout(int) override { return ReadByte(); }
    void WriteBytes(std::string_view bytes) override { fOut.append(bytes); }

private:
    std::string fIn;
    std::size_t fPos = 0;
    std::string& fOut;
    char fEndlessByte = 0;
    std::size_t fEndlessLeft = 0;
};

struct Session {
    explicit Session(std::string input = "")
        : screen(tScreenCrt::CreateTranscript(std::make_unique<tStringIO>(std::move(input), out))) {}
    std::string out;
    std::unique_ptr<tScreenCrt> screen;
};

TEST(TranscriptScreen, WritesExactlyTheShownText) {
    Session s;
    tScreenCrt& c = *s.screen;
    EXPECT_FALSE(c.IsTerminal());
    EXPECT_EQ(c.fWinSizeMax.X, 80);
    EXPECT_EQ(c.fWinSizeMax.Y, 25);
    EXPECT_EQ(c.fWinSize.X, 80);
    EXPECT_EQ(c.fWinSize.Y, 23);
    c.ClrScr();
    c.SetTextColorFG(CrtClr_Yellow);
    c.SetTextColorBG(CrtClr_Blue);
    c.Write("ab");
    c.SetCursorPos(10, 5);  // moves the model only
    c.WriteBoxFill('x', 5, 8, 5, 26, true);
    c.Writeln("c");
    c.WriteX("d", 5);       // blanks up to column 5
    c.WritelnX("e", 3);     // cursor already right of column 3: no blanks
    c.WritelnX("f", 30);
    c.NextLine();
    EXPECT_EQ(s.out, "abc\n    de\n                             f\n\n");
}

TEST(TranscriptScreen, ReadStringKeepsTheFieldWidthAndEchoesIt) {
    struct Case {
        const char* input;
        int width;
        const char* result;
        const char* echo;
    } cases[] = {
        {"PRINT 1\n", 78, "PRINT 1", "PRINT 1"},
        {"  ab  \n", 78, "ab", "  ab  "},     // echo untrimmed, result trimmed
        {"abc\r\n", 78, "abc", "abc"},       // CR LF: the CR is dropped
        {"a\rb\n", 78, "a\rb", "a\rb"},      // a CR inside the line stays
        {"abcdefgh\nnext\n", 5, "abcde", "abcde"},
        {"   \n", 78, "", "   "},
        {"last", 78, "last", "last"},        // no line end at the end of input
    };
    for (const Case& k : cases) {
        Session s(k.input);
        EXPECT_EQ(s.screen->ReadString(k.width), k.result) << k.input;
        EXPECT_EQ(s.out, k.echo) << k.input;
        EXPECT_FALSE(s.screen->AtEndOfInput()) << k.input;
    }
}

TEST(TranscriptScreen, RestOfALongLineIsDroppedAndTheNextLineFollows) {
    Session s(std::string(200, 'x') + "\nnext\n");
    EXPECT_EQ(s.screen->ReadString(78), std::string(78, 'x'));
    EXPECT_EQ(s.screen->ReadString(78), "next");
}

TEST(TranscriptScreen, EndOfInputComesBackAtOnce) {
    Session s("last");
    EXPECT_EQ(s.screen->ReadString(78), "last");
    EXPECT_FALSE(s.screen->AtEndOfInput());
    EXPECT_EQ(s.screen->ReadString(78), "");
    EXPECT_TRUE(s.screen->AtEndOfInput());
    EXPECT_EQ(s.screen->ReadString(78), "");
    EXPECT_EQ(s.screen->ReadKey(), 0);
    EXPECT_EQ(s.out, "last");
}

TEST(TranscriptScreen, HugeLineWithoutLineEndIsNotBuffered) {
    std::string out;
    auto screen = tScreenCrt::CreateTranscript(tStringIO::Endless('y', 8u << 20, out));
    EXPECT_EQ(screen->ReadString(78), std::string(78, 'y'));
    EXPECT_EQ(out.size(), 78u);
    EXPECT_EQ(screen->ReadString(78), "");
    EXPECT_TRUE(screen->AtEndOfInput());
}

TEST(TranscriptScreen, ReadKeyReadsBytesAndLineFeedIsEnter) {
    Session s("a\n");
    char hooked = 0;
    s.screen->fOnReadKey = [&](void*, char& ch) { hooked = ch; };
    EXPECT_EQ(s.screen->ReadKey(), 'a');
    EXPECT_EQ(hooked, 'a');
    EXPECT_EQ(s.screen->ReadKey(), 13);
    EXPECT_EQ(s.screen->ReadKey(), 0);
    EXPECT_TRUE(s.screen->AtEndOfInput());
}

TEST(TranscriptScreen, SilentModeWritesNothingButStillReads) {
    Session s("typed\n");
    tScreenCrt& c = *s.screen;
    c.fTextMode = tCrtMode_Silent;
    c.Writeln("hidden");
    c.WritelnX("x", 10);
    EXPECT_EQ(c.ReadString(78), "typed");
    c.NextLine();
    EXPECT_EQ(s.out, "");
    c.SetCursorPos(3, 4);  // cursor operations still act
    EXPECT_EQ(c.GetCursorPos().X, 3);
    EXPECT_EQ(c.GetCursorPos().Y, 4);
}

TEST(ScreenModel, WrapsAtTheRightEdgeWithoutExtraOutput) {
    Session s;
    tScreenCrt& c = *s.screen;
    c.Write(std::string(80, 'a'));
    EXPECT_EQ(c.GetCursorPos().X, 80);  // waits past the edge until the next character
    EXPECT_EQ(c.GetCursorPos().Y, 0);
    c.Write("bc");
    EXPECT_EQ(c.CellChar(79, 0), 'a');
    EXPECT_EQ(c.CellChar(0, 1), 'b');
    EXPECT_EQ(c.GetCursorPos().X, 2);
    EXPECT_EQ(c.GetCursorPos().Y, 1);
    EXPECT_EQ(s.out, std::string(80, 'a') + "bc");
}

TEST(ScreenModel, NextLineOnTheLastRowScrollsTheTextArea) {
    Session s;
    tScreenCrt& c = *s.screen;
    for (int row = 0; row < 24; ++row) c.Writeln(std::string(1, static_cast<char>('A' + row)));
    // 24 lines written into rows 0..23: the last line end scrolled once.
    EXPECT_EQ(c.CellChar(0, 0), 'B');
    EXPECT_EQ(c.CellChar(0, 22), 'X');
    EXPECT_EQ(c.CellChar(0, 23), ' ');
    EXPECT_EQ(c.GetCursorPos().Y, 23);
}

TEST(ScreenModel, CursorIsLimitedAndBoxFillIsClipped) {
    Session s;
    tScreenCrt& c = *s.screen;
    struct Case {
        int x, y, wantX, wantY;
    } cases[] = {{-5, -1, 0, 0}, {80, 23, 80, 23}, {500, 500, 80, 23}, {5, 10, 5, 10}};
    for (const Case& k : cases) {
        c.SetCursorPos(k.x, k.y);
        EXPECT_EQ(c.GetCursorPos().X, k.wantX);
        EXPECT_EQ(c.GetCursorPos().Y, k.wantY);
    }
    c.WriteBoxFill('x', 5, 8, 5, 26, true);
    EXPECT_EQ(c.CellChar(5, 8), 'x');
    EXPECT_EQ(c.CellChar(9, 23), 'x');   // the box reaches the text area's last row
    EXPECT_EQ(c.CellChar(9, 24), ' ');   // and no further
    EXPECT_EQ(c.CellChar(10, 8), ' ');
    EXPECT_EQ(c.CellChar(4, 8), ' ');
    c.WriteBoxFill('o', 78, 0, 2147483647, 2147483647, false);  // no overflow
    EXPECT_EQ(c.CellChar(79, 23), 'o');
    c.ClrScr();
    EXPECT_EQ(c.CellChar(5, 8), ' ');
    EXPECT_EQ(c.GetCursorPos().X, 0);
    EXPECT_EQ(s.out, "");
}

}  // namespace
