// Editing stored lines at a terminal prompt, against a whole shell on a fake
// terminal: a line offered by Tab, EDIT or AUTO and handed back unchanged
// leaves the stored line as it was (bytes, breakpoint, compiled form, the
// stop CONTINUE resumes after); AUTO's numbering and its ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/screen_base.h"
#include "program/program.h"
#include "shell/pelko.h"
#include "statement/statement.h"

namespace {

// In a key script: Ctrl+C (the interrupt a terminal sends) and a pause.
constexpr char kInterrupt = '\xfe', kPause = '\xfd';

// Hands out the scripted keys, then the end of input; discards the output.
class tKeysIO : public tConsoleIO {
public:
    explicit tKeysIO(std::string keys) : fKeys(std::move(keys)) {}
    int ReadByte() override {
        if (fPos >= fKeys.size()) return kIOEnd;
        const char c = fKeys[fPos++];
        return c == kInterrupt ? kIOInterrupted : c == kPause ? kIOTimeout : static_cast<unsigned char>(c);
    }
    int ReadByteTimeout(int) override { return fPos < fKeys.size() ? ReadByte() : kIOTimeout; }
    void WriteBytes(std::string_view) override {}

private:
    std::string fKeys;
    std::size_t fPos = 0;
};

// A shell on a terminal that reads `keys` at its prompt until they end.
// The shell stays (with its program) until the session is destroyed.
class tTerminalSession {
public:
    explicit tTerminalSession(const std::string& keys) {
        setenv("PELKO_HISTORY", "", 1);  // no history file
        fScreen = MakeTerminalScreen(std::make_unique<tKeysIO>(keys), 80, 25, {});
        gScreen = fScreen.get();
        fShell = std::make_unique<tcPelko>(0, nullptr);
        PelkoApp = fShell.get();
        fShell->Run();
    }
    ~tTerminalSession() {
        PelkoApp = nullptr;
        fShell.reset();
        gScreen = nullptr;
        unsetenv("PELKO_HISTORY");
    }
    static std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const tProgramLine* l = gProgram->fFirstProgramLine; l; l = l->NextProgramLine)
            lines.push_back(std::to_string(l->ProgramLineNr) + " " + gProgram->TextScan2Text(l->TextScan.view()));
        return lines;
    }

private:
    std::unique_ptr<tScreenCrt> fScreen;
    std::unique_ptr<tcPelko> fShell;
};

const std::string kEnter = "\r", kEsc = std::string("\x1b") + kPause, kBackspace = "\x7f", kCtrlU = "\x15";

// "< =" is stored as two bytes and lists as "<=", which would scan as one;
// the run stops in line 10 (and compiles it).
const std::string kProgram = "10 IF 1 < = 2 THEN STOP\rBREAK 10\rRUN\r";

}  // namespace

TEST(EditAtPrompt, UnchangedListingLeavesTheLineAsItWas) {
    struct Case {
        std::string offer;  // puts line 10's listing into the field
        std::string keys;   // what follows it
        bool unchanged;
    } cases[] = {
        {"10\t", kEnter, true},
        {"  10 \t", "  " + kEnter, true},  // blanks after it are trimmed as ever
        {"EDIT 10" + kEnter, kEnter, true},
        {"AUTO" + kEnter, kEnter + kEsc, true},
        {"10\t", kBackspace + "P" + kEnter, false},
        {"EDIT 10" + kEnter, ":" + kEnter, false},
        {"AUTO 10" + kEnter, " " + kEnter + kEsc, true},
    };
    for (const Case& c : cases) {
        tTerminalSession s(kProgram + c.offer + c.keys);
        const tProgramLine* line = gProgram->GetLineFromProgLineNr(10);
        ASSERT_NE(line, nullptr) << c.offer;
        const std::string_view bytes = line->TextScan.view();
        EXPECT_EQ(bytes.find("<=") != std::string_view::npos, c.unchanged) << c.offer << c.keys;
        EXPECT_EQ(line->Code != nullptr, c.unchanged) << c.offer << c.keys;
        EXPECT_TRUE(line->BreakPoint) << c.offer << c.keys;
        EXPECT_EQ(gStatement->fProgStopBy, 10) << c.offer << c.keys;
        EXPECT_EQ(gProgram->fCount, 1u) << c.offer << c.keys;  // AUTO stored nothing else
    }
}

TEST(EditAtPrompt, AutoNumbersLinesUntilItIsEnded) {
    struct Case {
        std::string keys;
        std::vector<std::string> lines;
    } cases[] = {
        {"AUTO" + kEnter + "PRINT 1" + kEnter + "PRINT 2" + kEnter + kEnter + "PRINT 3" + kEnter,
         {"10 print 1", "20 print 2"}},
        {"AUTO 100,5" + kEnter + "A=1" + kEnter + "B=2" + kEnter + kEsc + "C=3" + kEnter, {"100 A=1", "105 B=2"}},
        {"AUTO 100,5" + kEnter + "A=1" + kEnter + kInterrupt + "C=3" + kEnter, {"100 A=1"}},  // Ctrl+C
        // A field holding only its number ends AUTO and deletes nothing.
        {"30 X=1" + kEnter + "AUTO 20,5" + kEnter + "Y=2" + kEnter + kBackspace + kEnter, {"20 Y=2", "30 X=1"}},
        {"30 X=1" + kEnter + "AUTO 30" + kEnter + kBackspace + kBackspace + kBackspace + kEnter + "Y=2" + kEnter,
         {"30 X=1"}},
        // An offered line edited replaces it; the next number follows.
        {"30 X=1" + kEnter + "AUTO 30" + kEnter + "5" + kEnter + kEnter, {"30 X=15"}},
        // A line typed over the number goes on from the offered numbers.
        {"AUTO 50" + kEnter + kCtrlU + "7 Z=1" + kEnter + "Z=2" + kEnter + kEnter, {"7 Z=1", "60 Z=2"}},
        {"AUTO 64990" + kEnter + "A=1" + kEnter + "B=2" + kEnter + "C=3" + kEnter, {"64990 A=1", "65000 B=2"}},
    };
    for (const Case& c : cases) {
        tTerminalSession s(c.keys);
        EXPECT_EQ(tTerminalSession::Lines(), c.lines) << c.keys;
    }
}
