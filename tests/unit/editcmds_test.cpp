// Editing stored lines at a terminal prompt, against a whole shell on a fake
// terminal: a line offered by Tab, EDIT or AUTO and handed back unchanged
// leaves the stored line as it was (bytes, breakpoint, compiled form, the
// stop CONTINUE resumes after); AUTO's numbering and its ends. RENUM of
// generated programs runs them as before.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compile/linecode.h"
#include "expression/variable.h"
#include "differential.h"

#include "platform/screen.h"
#include "platform/screen_base.h"
#include "program/program.h"
#include "shell/editcmds.h"
#include "shell/pelko.h"
#include "statement/statement.h"
#include "test_env.h"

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
    uint64_t edits = 0;  // the changes of the lines up to the offer
    {
        tTerminalSession s(kProgram);
        edits = gProgram->fEdits;
    }
    for (const Case& c : cases) {
        tTerminalSession s(kProgram + c.offer + c.keys);
        EXPECT_EQ(gProgram->fEdits == edits, c.unchanged) << c.offer << c.keys;  // what CONTINUE looks at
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

// A long line is offered whole by Tab, EDIT and AUTO, and the edit stores
// it whole. Only a line whose listing may be cut (its text fills the 255
// characters a listing shows) is refused: Tab leaves the number, EDIT
// reports it, AUTO ends with the report.
TEST(EditAtPrompt, LongListingsAreOfferedWhole) {
    std::string line = "10 ";
    for (int i = 0; i < 37; ++i) line += "?:";  // 77 typed, "print:" each when listed
    for (const std::string& keys : {"10\t:" + kEnter, "EDIT 10" + kEnter + ":" + kEnter, "AUTO" + kEnter + ":" + kEnter}) {
        tTerminalSession s(line + kEnter + keys);
        ASSERT_EQ(tTerminalSession::Lines().size(), 1u) << keys;
        EXPECT_EQ(tTerminalSession::Lines()[0].size(), 3u + 37 * 6 + 1) << keys;
        EXPECT_EQ(gLastError.ErrorCode, no_Error) << keys;
    }
    std::string full = "10 ";
    for (int i = 0; i < 43; ++i) full += "?:";  // 258 characters when listed
    for (const std::string& keys : {"10\t" + kEsc, "EDIT 10" + kEnter + kEnter, "AUTO" + kEnter + kEnter}) {
        tTerminalSession s(full + kEnter + keys);
        ASSERT_EQ(tTerminalSession::Lines().size(), 1u) << keys;
        EXPECT_EQ(gProgram->fFirstProgramLine->TextScan.size(), 43u * 3) << keys;
        EXPECT_EQ(gLastError.ErrorCode, keys[0] == '1' ? no_Error : err_LineTooLongToEdit) << keys;
    }
}

// Tab completes the names of the variables the stored lines write, before
// any run; text in a literal is no name.
TEST(EditAtPrompt, TabCompletesTheProgramsVariables) {
    tTerminalSession s("10 COUNTER = 5" + kEnter + "20 NAME$ = \"COUNTESS\"" + kEnter + "30 PRINT cou\t;nam\t" +
                       kEnter);
    const std::vector<std::string> want = {"10 COUNTER =5", "20 NAME$ =\"COUNTESS\"", "30 print COUNTER;NAME$"};
    EXPECT_EQ(tTerminalSession::Lines(), want);
}

// A line is stored or run whole or not at all: past 255 characters, or
// past 255 bytes when tokenized, it is refused and nothing changes.
TEST(EditAtPrompt, TooLongLinesAreRefusedWhole) {
    std::string sum = "10 X=A";  // 94 characters, 229 bytes when tokenized
    for (int i = 0; i < 44; ++i) sum += "+A";
    struct Case {
        std::string keys;
        std::size_t lines;
        tErrorCode error;
    } cases[] = {
        {"10 REM " + std::string(248, 'x') + kEnter, 1, no_Error},  // 255 characters
        {"10 REM " + std::string(249, 'x') + kEnter, 0, err_LineTooLong},
        {sum + kEnter, 1, no_Error},
        {sum + sum.substr(6) + kEnter, 0, err_LineTooLong},        // 182 characters, 449 bytes
        {"PRINT 1" + sum.substr(6) + sum.substr(6) + kEnter, 0, err_LineTooLong},
    };
    for (const Case& c : cases) {
        tTerminalSession s(c.keys);
        EXPECT_EQ(tTerminalSession::Lines().size(), c.lines) << c.keys;
        EXPECT_EQ(gLastError.ErrorCode, c.error) << c.keys;
    }
}

// Ctrl+D on an empty prompt ends the interpreter; with changes unsaved it
// first says so, and ends on the next Ctrl+D. A line typed in between asks
// again.
TEST(EditAtPrompt, CtrlDWithUnsavedChangesAsksFirst) {
    const std::string ctrlD = "\x04";
    const std::string file = ::testing::TempDir() + "pelko_ctrl_d.bas";
    struct Case {
        std::string keys;
        std::vector<std::string> lines;
    } cases[] = {
        {"10 A=1" + kEnter + ctrlD + "20 B=2" + kEnter, {"10 A=1", "20 B=2"}},
        {"10 A=1" + kEnter + ctrlD + ctrlD + "20 B=2" + kEnter, {"10 A=1"}},
        {"10 A=1" + kEnter + ctrlD + "20 B=2" + kEnter + ctrlD + "30 C=3" + kEnter, {"10 A=1", "20 B=2", "30 C=3"}},
        {"10 A=1" + kEnter + "10" + kEnter + ctrlD + "20 B=2" + kEnter, {}},  // no lines
        {"10 A=1" + kEnter + "SAVE \"" + file + "\"" + kEnter + ctrlD + "20 B=2" + kEnter, {"10 A=1"}},
        {"LOAD \"" + file + "\"" + kEnter + ctrlD + "20 B=2" + kEnter, {"10 A=1"}},
        {"LOAD \"" + file + "\"" + kEnter + "RENUM 100" + kEnter + ctrlD + "20 B=2" + kEnter, {"20 B=2", "100 A=1"}},
    };
    for (const Case& c : cases) {
        tTerminalSession s(c.keys);
        EXPECT_EQ(tTerminalSession::Lines(), c.lines) << c.keys;
    }
    std::remove(file.c_str());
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
    // Numbered past 65000, AUTO ends with the report before the next prompt,
    // whose line then runs as any typed line.
    tTerminalSession s("AUTO 64990" + kEnter + "A=1" + kEnter + "B=2" + kEnter + "C=3" + kEnter);
    EXPECT_EQ(gLastError.ErrorCode, err_LineNumberTooLarge);
    EXPECT_EQ(tTerminalSession::Lines(), (std::vector<std::string>{"64990 A=1", "65000 B=2"}));
    EXPECT_NE(gVariableNumber->Names(), std::vector<std::string>{}) << "C=3 did not run";
}

namespace {

// A program with jumps of every kind that ends without a report: the main
// part's jumps go forward to the start of a block, subroutines call only
// later ones, FOR loops count to a small bound. A line holds one statement
// (only LIST and BYE let a line go on) and every block first shows that it
// ran, so that a wrong way shows in the output. The numbers have uneven
// gaps, so that RENUM changes every one of them.
class tJumpProgram {
public:
    explicit tJumpProgram(uint64_t seed) : fRng(seed) {}

    std::vector<std::pair<int, std::string>> Lines() {
        const int blocks = 3 + Pick(20);
        const int subs = Pick(4);
        // The kinds first, so that the numbers of every block are known
        // before the jumps are written.
        std::vector<int> kind, blockStart;
        std::vector<std::vector<int>> numbers;
        int nr = 2 + Pick(30);
        auto take = [&](std::vector<int>& lineNrs, int count) {
            for (int i = 0; i < count; ++i) {
                lineNrs.push_back(nr);
                nr += 1 + Pick(40);
            }
        };
        static constexpr int kLines[] = {1, 2, 2, 3, 2, 3, 3, 2, 3};  // lines of each kind
        for (int b = 0; b < blocks; ++b) {
            kind.push_back(Pick(subs ? 9 : 7));
            numbers.emplace_back();
            take(numbers.back(), kLines[kind.back()]);
            blockStart.push_back(numbers.back().front());
        }
        const int endLine = nr;
        blockStart.push_back(endLine);  // a jump may go to the END
        std::vector<std::vector<int>> subLines(static_cast<std::size_t>(subs));
        for (auto& sub : subLines) {
            nr += 1 + Pick(400);
            take(sub, 3);
        }
        auto later = [&](int b) { return std::to_string(blockStart[static_cast<std::size_t>(b + 1 + Pick(blocks - b))]); };
        auto sub = [&](int from) {
            return std::to_string(subLines[static_cast<std::size_t>(from + Pick(subs - from))].front());
        };
        // A jump's target may go on with a fraction, a point or an exponent,
        // which the run does not read: it goes to the line of the digits.
        auto then = [&] {
            static const char* const kAfter[] = {".0", ".5", ".", "E0", "E2", ".25E1"};
            return Pick(3) ? std::string() : std::string(kAfter[Pick(static_cast<int>(std::size(kAfter)))]);
        };
        std::vector<std::pair<int, std::string>> lines;
        lines.emplace_back(1, "X = " + std::to_string(Pick(10)));  // before every block
        for (int b = 0; b < blocks; ++b) {
            const std::vector<int>& at = numbers[static_cast<std::size_t>(b)];
            std::vector<std::string> text = {"PRINT \"B" + std::to_string(b) + "\";X"};
            switch (kind[static_cast<std::size_t>(b)]) {
                case 0: break;
                case 1: text.push_back("X = X + " + std::to_string(1 + Pick(5))); break;
                case 2: text.push_back("GOTO " + later(b) + then()); break;
                case 3: {
                    // ON reads its list only up to the entry it takes, so
                    // only the first entry may go on with more (when it is
                    // the one taken); the commas are optional.
                    const int k = 1 + Pick(3);
                    text.push_back("K = " + std::to_string(k));
                    text.push_back("ON K GOTO " + later(b) + (k == 1 ? then() : "") + ", " + later(b) +
                                   (Pick(2) ? "," : " ") + later(b));
                    break;
                }
                case 4: text.push_back("IF X > " + std::to_string(Pick(10)) + " THEN GOTO " + later(b) + then()); break;
                case 5: {
                    const std::string v = b % 2 ? "I" : "J";
                    text = {"FOR " + v + " = 1 TO " + std::to_string(1 + Pick(3)), "PRINT \"B" + std::to_string(b) + "\";" + v,
                            "NEXT " + v};
                    break;
                }
                case 6: text.push_back("X = X * 2"); text.push_back("IF X < 50 THEN GOTO " + later(b)); break;
                case 7: text.push_back("GOSUB " + sub(0) + then()); break;
                default: {
                    const int k = 1 + Pick(2);
                    text.push_back("K = " + std::to_string(k));
                    text.push_back("ON K GOSUB " + sub(0) + (k == 1 ? then() : "") + "," + sub(0));
                }
            }
            for (std::size_t i = 0; i < at.size(); ++i) lines.emplace_back(at[i], text[i]);
        }
        lines.emplace_back(endLine, "END");
        for (int s = 0; s < subs; ++s) {
            const std::vector<int>& at = subLines[static_cast<std::size_t>(s)];
            lines.emplace_back(at[0], "PRINT \"S" + std::to_string(s) + "\";X");
            lines.emplace_back(at[1], s + 1 < subs && Pick(2) ? "GOSUB " + sub(s + 1) + then() : "X = X + 1");
            lines.emplace_back(at[2], "RETURN");
        }
        // The program typed in another order than its numbers.
        std::shuffle(lines.begin(), lines.end(), fRng);
        return lines;
    }

    int Pick(int n) { return n <= 0 ? 0 : static_cast<int>(fRng() % static_cast<unsigned>(n)); }

private:
    std::mt19937_64 fRng;
};

// What a session shows after the line typed last (">" and the text).
std::string OutputAfter(const std::string& transcript, const std::string& typed) {
    const std::size_t at = transcript.rfind("> " + typed + "\n");
    return at == std::string::npos ? "(not found)" : transcript.substr(at + typed.size() + 3);
}

}  // namespace

// RENUM of a program with jumps, calls, ON lists and loops, then RUN, gives
// the output of the program as it was typed, both ways of running it.
TEST(RenumProperty, RenumberedProgramRunsAsTheOriginal) {
    int renumbered = 0, fractions = 0, exponents = 0, onLists = 0;
    for (uint64_t seed = 1; seed <= 3000; ++seed) {
        tJumpProgram gen(seed);
        const auto lines = gen.Lines();
        std::string program;
        std::vector<int> numbers;
        for (const auto& [nr, text] : lines) {
            program += std::to_string(nr) + " " + text + "\n";
            numbers.push_back(nr);
        }
        fractions += program.find(".5\n") != std::string::npos || program.find(".5,") != std::string::npos;
        exponents += program.find("E0") != std::string::npos;
        onLists += program.find("ON K GOTO") != std::string::npos && program.find("ON K GOSUB") != std::string::npos;
        std::sort(numbers.begin(), numbers.end());
        // From the first line, or from a later one with room before it.
        std::string renum = "RENUM " + std::to_string(1 + gen.Pick(100));
        if (gen.Pick(2)) {
            const std::size_t from = 1 + static_cast<std::size_t>(gen.Pick(static_cast<int>(numbers.size()) / 2));
            renum = "RENUM " + std::to_string(numbers[from - 1] + 1 + gen.Pick(50)) + "," +
                    std::to_string(numbers[from]);
        }
        if (gen.Pick(2)) renum += (renum.find(',') == std::string::npos ? ",," : ",") + std::to_string(1 + gen.Pick(20));
        const bool reading = seed % 2 == 0;
        const std::string original = differential::RunSession(program + "RUN\n", reading);
        const std::string changed = differential::RunSession(program + renum + "\nLIST\nRUN\n", reading);
        const std::string ran = OutputAfter(original, "RUN");
        ASSERT_EQ(ran.find("* Error:"), std::string::npos) << "seed " << seed << "\n" << program << ran;
        ASSERT_EQ(OutputAfter(changed, "RUN"), ran) << "seed " << seed << " " << renum << "\n" << program;
        // RENUM said nothing, and the listing changed.
        const std::string said = OutputAfter(changed, renum);
        ASSERT_EQ(said.rfind("> LIST\n", 0), 0u) << "seed " << seed << " " << renum << "\n" << said;
        if (OutputAfter(changed, "LIST") != OutputAfter(differential::RunSession(program + "LIST\nRUN\n", reading), "LIST"))
            ++renumbered;
    }
    EXPECT_GT(renumbered, 2900);
    // The programs do hold the references the run reads only in part.
    EXPECT_GT(fractions, 500);
    EXPECT_GT(exponents, 500);
    EXPECT_GT(onLists, 300);
}

namespace {

// A stored line as RENUM must leave it when it refuses.
struct tStoredLine {
    int32_t nr;
    std::string bytes;
    bool breakPoint;
    const void* code;  // the compiled form, compared by identity
    bool operator==(const tStoredLine&) const = default;
};

std::vector<tStoredLine> Stored() {
    std::vector<tStoredLine> lines;
    for (const tProgramLine* l = gProgram->fFirstProgramLine; l; l = l->NextProgramLine)
        lines.push_back({l->ProgramLineNr, l->TextScan.str(), l->BreakPoint, l->Code.get()});
    return lines;
}

}  // namespace

// A refused RENUM changes nothing: numbers, bytes, breakpoints, compiled
// forms and the stop line are as they were.
TEST(RenumRefusal, LeavesTheProgramAsItWas) {
    tFakeShell shell;
    for (const char* line : {"10 IF 0 THEN GOTO 45", "20 STOP", "30 PRINT 30", "BREAK 30", "RUN"})
        shell.app->EvExecLineText(nullptr, line);
    std::string on = "5 ON K GOTO 10";
    for (int i = 0; i < 60; ++i) on += ",10";  // 60 more bytes with four-digit numbers
    shell.app->EvExecLineText(nullptr, on);
    const std::vector<tStoredLine> before = Stored();
    ASSERT_EQ(before.size(), 4u);
    ASSERT_TRUE(!gCompileLines || before[2].code);  // line 20 ran compiled
    ASSERT_EQ(gStatement->fProgStopBy, 20);
    struct Case {
        int32_t newStart, oldStart, step;
        tErrorCode error;
    } cases[] = {
        {64990, 5, 10, err_LineNumberTooLarge},
        {20, 30, 10, err_LineNumberInUse},
        {6, 30, 10, err_LinesWouldReorder},
        {45, 20, 10, err_UndefinedLineWouldMove},
        {1000, 10, 10, err_LineWouldBeTooLong},
    };
    for (const Case& c : cases) {
        ClearLastError();
        EXPECT_FALSE(RenumberProgram(c.newStart, c.oldStart, c.step)) << c.newStart << "," << c.oldStart;
        EXPECT_EQ(gLastError.ErrorCode, c.error) << c.newStart << "," << c.oldStart;
        EXPECT_EQ(Stored(), before) << c.newStart << "," << c.oldStart;
        EXPECT_EQ(gStatement->fProgStopBy, 20);
    }
    // And one that is taken: lines and stop line move, breakpoints with them;
    // an unchanged line keeps its compiled form.
    ClearLastError();
    EXPECT_TRUE(RenumberProgram(100, 20, 10));
    const std::vector<tStoredLine> after = Stored();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].code, before[0].code);
    EXPECT_EQ((std::vector<int32_t>{after[0].nr, after[1].nr, after[2].nr, after[3].nr}),
              (std::vector<int32_t>{5, 10, 100, 110}));
    EXPECT_TRUE(after[3].breakPoint);
    EXPECT_EQ(gStatement->fProgStopBy, 100);
}

// DELETE and RENUM add no line, so a full program takes them (a new line is
// still refused).
TEST(EditFullProgram, DeleteAndRenumWorkOnAFullProgram) {
    std::string session;
    for (int nr = 1; nr <= 10000; ++nr) session += std::to_string(nr) + " PRINT " + std::to_string(nr) + "\n";
    session += "20000 END\nDELETE 1-100\nLIST -101\n";
    for (int nr = 20001; nr <= 20100; ++nr) session += std::to_string(nr) + " GOTO " + std::to_string(nr - 1) + "\n";
    session += "RENUM 1,1,2\nLIST -1\nLIST 19999-\n";
    const std::string out = differential::RunSession(session, false);
    EXPECT_EQ(OutputAfter(out, "20000 END").rfind("\n* Error:\n  Program buffer full\n", 0), 0u) << OutputAfter(out, "20000 END");
    EXPECT_EQ(OutputAfter(out, "LIST -101"), "101 print 101\n> 20001 GOTO 20000\n" + OutputAfter(out, "20001 GOTO 20000"));
    // The first added line names the refused line 20000; the others follow.
    EXPECT_EQ(OutputAfter(out, "RENUM 1,1,2").rfind("\n* Warning:\n  Undefined line 20000 in 19801\n\n> LIST -1\n1 print 101\n", 0), 0u)
        << OutputAfter(out, "RENUM 1,1,2");
    EXPECT_EQ(OutputAfter(out, "LIST 19999-").rfind("19999 goto 19997\n", 0), 0u) << OutputAfter(out, "LIST 19999-");
}
