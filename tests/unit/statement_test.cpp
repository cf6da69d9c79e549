// The executor where a transcript cannot reach it: Ctrl+C during a run and
// during PAUSE, and the bound on open FOR loops. The whole shell runs over a
// transcript console whose output is collected.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compile/linecode.h"
#include "diagnostics/func.h"
#include "expression/variable.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "shell/checkcmd.h"
#include "shell/pelko.h"
#include "statement/statement.h"
#include "run/runloop.h"
#include "tokenizer/textscanner.h"

namespace {

// Collects the output; after `interrupt_after` writes it raises Ctrl+C
// (once), as the signal handler would in the middle of a run. With
// `interrupt_reads` a key read is cut short by Ctrl+C instead; otherwise
// the input is at its end.
struct tOutput {
    std::string text;
    int writes = 0;
    int interrupt_after = -1;
    bool interrupt_reads = false;
    // Called with the n-th write (once), in the middle of a run.
    int hook_after = -1;
    std::function<void()> hook;
};

class tInterruptingIO : public tConsoleIO {
public:
    explicit tInterruptingIO(std::shared_ptr<tOutput> out) : fOut(std::move(out)) {}
    int ReadByte() override {
        if (!fOut->interrupt_reads) return -1;
        RaiseInterrupt();
        return -2;
    }
    int ReadByteTimeout(int) override { return ReadByte(); }
    void WriteBytes(std::string_view bytes) override {
        fOut->text.append(bytes);
        if (++fOut->writes == fOut->interrupt_after) RaiseInterrupt();
        if (fOut->writes == fOut->hook_after && fOut->hook) fOut->hook();
    }

private:
    std::shared_ptr<tOutput> fOut;
};

class StatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearInterrupt();
        fOut = std::make_shared<tOutput>();
        fScreen = tScreenCrt::CreateTranscript(std::make_unique<tInterruptingIO>(fOut));
        ASSERT_NE(fScreen, nullptr);
        gScreen = fScreen.get();
        fApp = std::make_unique<tcPelko>(0, nullptr);
        fOut->text.clear();
    }
    void TearDown() override {
        fApp.reset();
        gScreen = nullptr;
        ClearInterrupt();
    }

    void Line(std::string_view text) { fApp->EvExecLineText(nullptr, text); }
    // Raises Ctrl+C with the n-th write from now on.
    void InterruptAfterWrites(int n) { fOut->interrupt_after = fOut->writes + n; }

    std::shared_ptr<tOutput> fOut;
    std::unique_ptr<tScreenCrt> fScreen;
    std::unique_ptr<tcPelko> fApp;
};

// Lines stored while a loop runs (between two lines, as the command channel
// stores them) take part at once, also after NEXT has gone round before: a
// line put between FOR and the body runs on the next pass, one put before
// NEXT on this one; both ways of running agree.
TEST_F(StatementTest, LinesStoredDuringALoopRunOnItsNextPass) {
    // Armed by the second pass's first write; the lines are stored once the
    // run stands before line 20 again, between two lines.
    static bool armed;
    gBetweenLinesHook = [] {
        if (!armed) return;
        if (gProgram->Cur()->ProgramLineNr != 20) return RaiseAttention();
        armed = false;
        for (const char* text : {"15 PRINT \"a\"", "25 PRINT \"b\""}) {
            tcTextScanner scanner;
            scanner.SetText(text);
            gProgram->SetLineScan(scanner.fProgLineNr, scanner.fProgTextScan.view());
        }
    };
    for (const bool compiled : {true, false}) {
        SCOPED_TRACE(compiled ? "compiled" : "reading");
        const bool saved = gCompileLines;
        gCompileLines = compiled;
        Line("NEW");
        Line("10 FOR I = 1 TO 3");
        Line("20 PRINT I");
        Line("30 NEXT I");
        armed = false;
        fOut->hook_after = fOut->writes + 1;  // "1": in the first pass
        fOut->hook = [] {
            armed = true;
            RaiseAttention();
        };
        fOut->text.clear();
        Line("RUN");
        gCompileLines = saved;
        EXPECT_EQ(fOut->text, "1\n2\nb\na\n3\nb\n\n* Done *\n\n");
    }
    gBetweenLinesHook = nullptr;
}

// Ctrl+C that comes while lines of the usual kinds run (an assignment, IF
// ... THEN GOTO, GOTO, NEXT: their compiled forms do not name themselves
// as the running line) stops the run after one of the loop's lines, both
// ways of running.
TEST_F(StatementTest, CtrlCInALoopOfUsualLinesStopsAfterOneOfThem) {
    struct tCase {
        std::vector<const char*> lines;
        std::set<int32_t> loop;  // the lines the run may stop after
    };
    const tCase cases[] = {
        {{"10 K = 0", "15 FOR I = 1 TO 1000000000", "20 K = K + 1", "30 IF K > 0 THEN GOTO 40", "40 NEXT I"},
         {20, 30, 40}},
        {{"10 K = 0", "20 K = K + 1", "30 IF K < 1000000000 THEN GOTO 20"}, {20, 30}},
        {{"10 FOR I = 1 TO 1000000000", "20 GOTO 30", "30 NEXT I"}, {20, 30}},
    };
    for (const bool compiled : {true, false}) {
        SCOPED_TRACE(compiled ? "compiled" : "reading");
        const bool saved = gCompileLines;
        gCompileLines = compiled;
        for (const tCase& c : cases) {
            Line("NEW");
            for (const char* text : c.lines) Line(text);
            std::thread ctrl_c([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                RaiseInterrupt();
            });
            Line("RUN");
            ctrl_c.join();
            EXPECT_TRUE(c.loop.count(gStatement->fProgStopBy)) << c.lines[0] << ": " << gStatement->fProgStopBy;
        }
        gCompileLines = saved;
    }
}

#ifndef NDEBUG
// Nothing changes the program while a statement writes: a line stored from
// inside a PRINT's write (which would free the running line's compiled form
// under it) is caught.
TEST_F(StatementTest, StoringALineWhileAStatementWritesIsCaught) {
    Line("10 PRINT 1; 2");
    fOut->hook_after = fOut->writes + 1;
    fOut->hook = [] {
        tcTextScanner scanner;
        scanner.SetText("10 PRINT 3");
        gProgram->SetLineScan(scanner.fProgLineNr, scanner.fProgTextScan.view());
    };
    EXPECT_DEATH(Line("RUN"), "changed while a statement yields");
    fOut->hook = nullptr;  // the run was the child's: here the writes did not come
}
#endif

// Ctrl+C in an endless loop stops the run after the line that was running,
// as STOP in that line would, and CONTINUE resumes after that line.
TEST_F(StatementTest, CtrlCStopsAfterTheCurrentLineAndContinueResumes) {
    Line("10 I = I + 1");
    Line("20 PRINT I");
    Line("30 GOTO 10");
    InterruptAfterWrites(3);  // "1", line end, "2": during line 20 of the second round
    Line("RUN");
    EXPECT_EQ(fOut->text, "1\n2\n\n* Done *\n\n");
    EXPECT_EQ(gStatement->fProgStopBy, 20);
    EXPECT_FALSE(gStatement->fProgRun);
    EXPECT_FALSE(InterruptPending());

    fOut->text.clear();
    InterruptAfterWrites(1);
    Line("CONTINUE");  // line 30 runs first: the variables were kept
    EXPECT_EQ(fOut->text, "3\n\n* Done *\n\n");
}

// Ctrl+C that lands on a line that jumps: CONTINUE resumes at the jump's
// target (the trace marker of line 30 raises it, so line 30 is running).
// ContinueLineNr names that line until the lines change; then it is the
// line after the stopped one, renumbered with the program.
TEST_F(StatementTest, CtrlCOnAJumpResumesAtItsTarget) {
    Line("10 I = I + 1");
    Line("20 PRINT I");
    Line("30 GOTO 10");
    Line("40 PRINT \"after\"");
    Line("TRACE");
    fOut->text.clear();
    InterruptAfterWrites(5);  // "<10>", "<20>", "1", line end, "<30>"
    Line("RUN");
    EXPECT_EQ(fOut->text, "<10><20>1\n<30>\n* Done *\n\n");
    EXPECT_EQ(gStatement->fProgStopBy, 30);
    EXPECT_EQ(gStatement->ContinueLineNr(), 10);
    Line("UNTRACE");
    Line("BREAK 20");  // a breakpoint is no change to the lines
    EXPECT_EQ(gStatement->ContinueLineNr(), 10);
    fOut->text.clear();
    Line("CONTINUE");
    EXPECT_EQ(fOut->text, "2\n\n* Done *\n\n");
    EXPECT_EQ(gStatement->ContinueLineNr(), 30);  // stopped after line 20

    Line("25 REM");
    EXPECT_EQ(gStatement->ContinueLineNr(), 25);  // the line after line 20 now
    gStatement->RenumberContinue([](int32_t nr) { return nr * 10; });
    EXPECT_EQ(gStatement->fProgStopBy, 200);
}

// Ctrl+C ends a PAUSE at once, and the run stops after the PAUSE line.
TEST_F(StatementTest, CtrlCEndsPauseAndStopsTheRun) {
    Line("10 PAUSE 30");
    Line("20 PRINT \"after\"");
    std::thread ctrl_c([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RaiseInterrupt();
    });
    auto start = std::chrono::steady_clock::now();
    Line("RUN");
    ctrl_c.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(fOut->text, "\n* Done *\n\n");
    EXPECT_EQ(gStatement->fProgStopBy, 10);

    fOut->text.clear();
    Line("CONTINUE");
    EXPECT_EQ(fOut->text, "after\n\n* Done *\n\n");
}

// Ctrl+C in an INPUT field: the run stops after the INPUT line, the
// variable keeps its value, and CONTINUE runs that INPUT again.
TEST_F(StatementTest, CtrlCInInputStopsTheRunAndContinueAsksAgain) {
    Line("10 A = 5");
    Line("20 INPUT A, B");
    Line("30 PRINT \"after\"");
    fOut->interrupt_reads = true;
    Line("RUN");
    EXPECT_EQ(fOut->text, "\n\n* Done *\n\n");  // one field, then the stop
    EXPECT_EQ(gStatement->fProgStopBy, 20);
    EXPECT_EQ(gVariableNumber->GetValue("A"), 5);
    EXPECT_FALSE(InterruptPending());

    fOut->interrupt_reads = false;  // the input ends: each field answers empty
    fOut->text.clear();
    Line("CONTINUE");
    EXPECT_EQ(fOut->text, "\n\nafter\n\n* Done *\n\n");  // both fields again
    EXPECT_EQ(gVariableNumber->GetValue("A"), 0);
}

// Ctrl+C ends a long LIST, DIR and CHECK after the line it came in.
TEST_F(StatementTest, CtrlCEndsALongListDirAndCheck) {
    for (int i = 1; i <= 100; ++i) Line(std::to_string(i) + " REM");
    InterruptAfterWrites(3);  // with the second line's text
    Line("LIST");
    EXPECT_EQ(fOut->text, "1 rem\n2 rem\n");

    ClearInterrupt();
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "pelko_dir_ctrl_c";
    std::filesystem::create_directories(dir);
    for (int i = 10; i < 60; ++i) std::ofstream(dir / ("p" + std::to_string(i) + ".bas")) << "10 REM\n";
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    fOut->text.clear();
    InterruptAfterWrites(3);
    Line("DIR");
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(fOut->text, "p10.bas\np11.bas\n");

    // CHECK too: Ctrl+C with the first finding's second row ends it there,
    // without a count of findings it has not looked at.
    ClearInterrupt();
    Line("NEW");
    for (int i = 1; i <= 100; ++i) Line(std::to_string(i) + " PRINT 2^3");
    fOut->text.clear();
    InterruptAfterWrites(3);
    EXPECT_TRUE(TakeOverCheck("CHECK"));
    EXPECT_EQ(fOut->text,
              "1 print 2^3\n"
              "         ^ ^ is no operator here: the value is 2; write exp(3 * ln(2))\n");
}

// Colours set by a program are undone when its run ends, also by an error.
TEST_F(StatementTest, RunRestoresTheColours) {
    Line("ScrColor(1,2)");
    Line("10 ScrColor(14,4)");
    Line("20 ScrColor(2.5,3.5)");
    Line("30 PRINT 1/0");
    Line("RUN");
    EXPECT_EQ(gLastError.ErrorCode, err_BadValue);
    EXPECT_EQ(gScreen->fTextColorFG, CrtClr_Blue);
    EXPECT_EQ(gScreen->fTextColorBG, CrtClr_Green);
    Line("ScrColor(2.5,3.5)");  // halves go to the even neighbour
    EXPECT_EQ(gScreen->fTextColorFG, CrtClr_Green);
    EXPECT_EQ(gScreen->fTextColorBG, CrtClr_Red);
}

// Each bound is an interpreter error whose detail text names the limit.
TEST_F(StatementTest, RunAndGosubBoundsNameTheLimit) {
    struct Case {
        const char* line;
        const char* limit;
    };
    for (const Case& c : {Case{"10 RUN", "64"}, Case{"10 GOSUB 10", "65536"}}) {
        Line("NEW");
        Line(c.line);
        Line("RUN");
        EXPECT_EQ(gLastError.ErrorCode, err_InterpreterError) << c.line;
        EXPECT_NE(gLastError.ErrorString.find(c.limit), std::string::npos) << c.line;
        EXPECT_EQ(gLastError.ProgrammLineNr, 10) << c.line;
        EXPECT_EQ(gStatement->fStackSub.getCount(), 0) << c.line;
    }
}

// The loop stack is bounded: one loop past the limit is refused with an
// interpreter error that names the limit, and the interpreter goes on.
TEST_F(StatementTest, OpenForLoopsAreBounded) {
    tStackForItem item;
    item.VarEnd = 1;
    item.VarStep = 1;
    for (int32_t i = 0; i < kMaxForDepth; ++i) {
        item.Name = "V" + std::to_string(i);
        gStatement->fStackFor.Add(item);
    }
    Line("FOR Z = 1 TO 2");
    EXPECT_EQ(gLastError.ErrorCode, err_InterpreterError);
    EXPECT_NE(gLastError.ErrorString.find("65536"), std::string::npos);
    EXPECT_EQ(gStatement->fStackFor.Count(), kMaxForDepth);
    EXPECT_EQ(gVariableNumber->Find("Z"), nullptr);

    // A loop on a variable already open replaces it and those inside it.
    Line("FOR V10 = 1 TO 2");
    EXPECT_EQ(gStatement->fStackFor.Count(), 11);
    EXPECT_EQ(gStatement->fStackFor.Last().Name, "V10");
}

}  // namespace
