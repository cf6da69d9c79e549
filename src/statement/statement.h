// tcStatement: the statement executor. Execute_Statement dispatches the
// statement at the line scanner's position to its Do_Stmt_ handler; the run
// loop (src/run) executes the stored program line by line through fExecLine
// or the lines' compiled form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "expression/variable.h"
#include "platform/shortstr.h"
#include "platform/signals.h"
#include "statement/stack.h"

// Where the run goes after a line: the line after the current one (unless
// a statement of the line chose otherwise), a stored line (null for none:
// the run ends there, as after a jump to a missing line), or the line after
// a stored line (RETURN to its caller, NEXT to its FOR line).
struct tSuccessor {
    enum tHow : uint8_t { kLineAfter, kAt, kAfter };
    tHow How = kLineAfter;
    tProgramLine* Line = nullptr;
};

class tcChecker;
// What the dispatch table holds for a keyword token besides its handler:
// the checker's reading of the statement (null for a keyword that starts a
// statement doing nothing) and whether the line may go on after it.
struct tStatementEntry {
    void (*Check)(tcChecker&) = nullptr;
    bool GoOn = false;
};
tStatementEntry StatementEntry(uint8_t group, uint8_t slot);

// Open GOSUB returns; a program that recurses without end stops here
// instead of growing the return stack until memory runs out.
constexpr int32_t kMaxGosubDepth = 65536;
// Open FOR loops; each holds its variable's name, so without a bound a
// program that opens loops and never closes them would eat the memory.
constexpr int32_t kMaxForDepth = 65536;

// The run loop above the executors (src/run) registers itself here; RUN
// and CONTINUE hand it the walk over the lines.
class tRunDriver {
public:
    // Run loops now active (RUN in a running program nests them).
    int Depth() const { return fDepth; }
    // Reports the bound on nested run loops when one more would pass it.
    virtual bool NestingFull() = 0;
    // Runs the stored lines from `first` on (the cursor is moved there).
    virtual void RunLines(tSuccessor first) = 0;

protected:
    ~tRunDriver() = default;
    int fDepth = 0;
};

class tcStatement {
public:
    tcStatement() = default;

    // Hands a line of source text to the shell (LOAD).
    std::function<void(void* Sender, std::string_view PrgLine)> fAddPrgLine;
    // Executes one tokenized line in its executed form (the run loop).
    std::function<void(void* Sender, std::string_view TextScan)> fExecLine;
    // Told of each line LOADBIN stored (unset: nobody asks).
    std::function<void(int32_t ProgramLineNr, std::string_view TextScan)> fOnBinaryLine;

    tRunDriver* fRunDriver = nullptr;

    // What the owner (the shell) tells the executor: the settings file INFO
    // names, the highest line LIST covers by default, and whether the
    // command channel is on.
    std::string fIniFileName;
    int32_t fMaxListLineNr = 65000;
    bool fChannelOn = false;
    // The length in the file of the line LOAD hands to fAddPrgLine now (the
    // text handed over holds at most 255 characters of it).
    std::size_t fLoadLineLength = 0;

    bool fProgRun = false;
    int32_t fProgStopBy = 0;
    // The number of the stored line the run loop is executing (0 outside a run).
    int32_t fRunLineNr = 0;
    // The successor the line that runs now chose, for the run loop, which
    // takes it after the line. Outside a run no loop walks the lines, and
    // a jump moves the program's current line at once.
    tSuccessor fSuccessor;
    bool fTrace = false;
    tcStack fStackSub;
    tcStackFor fStackFor;

    // Executes the statement at the scanner; true when the line may go on.
    bool Execute_Statement();

    // The line CONTINUE resumes at: the line a stopped run would have run
    // next while nothing changed the lines since, else the line after the
    // stopped one as found now; 0 for none (CONTINUE then runs nothing).
    int32_t ContinueLineNr() const;
    // Gives the stopped line and the resume line their new numbers after
    // the lines were renumbered. Renumbering changes the lines, so the kept
    // stacks are not used: CONTINUE goes on after the stopped line.
    template <typename NewNr>
    void RenumberContinue(NewNr newNr) {
        if (fProgStopBy != 0) fProgStopBy = newNr(fProgStopBy);
        if (fResumeLineNr != 0) fResumeLineNr = newNr(fResumeLineNr);
    }
    // A FOR, NEXT, GOSUB or RETURN typed while a stopped run keeps its
    // stacks first empties them: a typed line never acts on a stopped
    // run's loops and returns.
    void DropKeptStacks() {
        if (!fKeptStacks || fProgRun) return;
        fKeptStacks = false;
        fStackSub.Clear();
        fStackFor.Clear();
    }
    // Executes the line the scanner holds (its executed form): its
    // statements, and ":" after those that allow another one.
    void ExecuteLine();

    // The run loop's frame: BeginRun before its first line, EndRun after
    // its last (keeps the stacks of a run that can be continued, else
    // empties them).
    void BeginRun();
    void EndRun();
    // Ends the run after the current line as STOP in line `nr` would.
    void StopByInterrupt(int32_t nr);
    // Ends the run after the current line; the run loop sees it there.
    void StopRunning() {
        fProgRun = false;
        RaiseAttention();
    }

    // Run control
    void Do_Stmt_Run();
    // The run loop from `first` on (RUN's line, CONTINUE's resume line).
    void Do_Stmt_Run_Intern(tSuccessor first);
    void Do_Stmt_Stop();
    void Do_Stmt_End();
    void Do_Stmt_Continue();
    void Do_Stmt_Trace();
    void Do_Stmt_UnTrace();
    void Do_Stmt_Break();
    void Do_Stmt_UnBreak();
    // Control flow
    void Do_Stmt_If();
    void Do_Stmt_For();
    void Do_Stmt_Next();
    // NEXT's general way (see flow.cpp).
    [[gnu::noinline]] void NextLoopStep();
    void Do_Stmt_On();
    void Do_Stmt_Goto();
    void Do_Stmt_Gosub();
    void Do_Stmt_Return();
    void ReturnFromGosub();
    void Do_Stmt_Call();
    // Assignment and console
    void Do_Stmt_Let(tVariableProperties VarProp);
    // LET and CONST: the keyword's statement, whose assignment gets VarProp.
    void LetStatement(tVariableProperties VarProp);
    void Do_Stmt_Const();
    void Do_Stmt_Rem();
    void Do_Stmt_Randomize();
    void Do_Stmt_Pause();
    void Do_Stmt_Input();
    void Do_Stmt_Print();
    void Do_Stmt_Print_Stack(const tStackValue& Value);
    // Ends the row of PRINT; `failed`: a value of the list could not be read.
    void EndPrintRow(bool failed);
    void Do_Stmt_ScrClear();
    void Do_Stmt_ScrColor();
    void Do_Stmt_ScrCurPos();
    void Do_Stmt_ScrBHVChar();
    // Program and file commands
    void Do_Stmt_List();
    void Do_Stmt_New();
    void Do_Stmt_ClearVar();
    void Do_Stmt_Save();
    void Do_Stmt_Load();
    void Do_Stmt_SaveBin();
    void Do_Stmt_LoadBin();
    void Do_Stmt_Dir();
    void Do_Stmt_FileDelete();
    void Do_Stmt_FileCopyMove(uint8_t ch);
    // Information and external commands
    void Do_Stmt_Info();
    void Do_Stmt_Help();
    void Do_Stmt_Bye();
    void Do_Stmt_Compile();
    void Do_Stmt_Execute();

    // Goes to line n (the stored line `line` when it was found); reports a
    // missing line.
    void JumpTo(int32_t n, tProgramLine* line = nullptr);
    // Pushes the current line and jumps to line n (GOSUB, ON ... GOSUB).
    void GosubTo(int32_t n, tProgramLine* line = nullptr);
    // The stacks hold what a stopped run kept (a compiled GOSUB then takes
    // the general way, which empties them first).
    bool KeepsStacks() const { return fKeptStacks; }
    [[gnu::cold, gnu::noinline]] void ReportGosubDepth();
    // Whether a loop on `name` can open without passing the bound.
    bool CanOpenLoop(const std::string& name) const;
    // Opens a loop whose values are read and checked, replacing an open
    // loop on the same variable with those inside it.
    void OpenLoop(const tStackForItem& item);
    // Evaluates one expression and takes its value off the stack: the entry
    // stays readable until the next push. Null when the parser reported.
    static const tStackValue* Evaluate();

private:
    friend struct tReadingStatement;   // the reading sinks of the statement syntax
    friend struct tReadingAssignment;
    friend struct tReadingScreenPair;
    friend struct tReadingInput;

    // The run was stopped by STOP, a breakpoint or Ctrl+C, so that it can
    // be continued: its run loop keeps both stacks when it ends.
    bool fStopKeeps = false;
    // CONTINUE runs the line the run stopped in again, not the one after
    // it: a Ctrl+C interrupted that line's INPUT before it had its answer.
    bool fRepeatStopLine = false;
    // The stacks hold what a stopped run kept, for CONTINUE.
    bool fKeptStacks = false;
    // Where a stopped run would have gone on (0: past the last line), valid
    // while the program's change count is still fResumeEdits.
    bool fHasResume = false;
    int32_t fResumeLineNr = 0;
    uint64_t fResumeEdits = 0;

    // The successor a statement chose: handed to the run loop in a run,
    // else the program's current line moves there (`after`: the line after
    // `line` in a run; at the prompt, `line` itself).
    void GoOnAt(tProgramLine* line, bool after);

    // Forgets the resume point and empties the kept stacks.
    void ForgetResume();

    // The "(a, b)" of ScrColor and ScrCurPos, each rounded and in 0..max.
    bool ReadScreenPair(int32_t maxA, int32_t maxB, int32_t& a, int32_t& b);
    // One argument of ReadScreenPair.
    bool ReadScreenValue(int32_t max, int32_t& value);
    // Evaluate for a number: null (after a report of `err`) for a string.
    static const tStackValue* EvaluateNumber(tErrorCode err);
    // Assignment's store for a name that had no item when it was read.
    static tErrorCode StoreNewVariable(std::string_view name, tVariableTyp typ, tVariableProperties VarProp,
                                       const tStackValue& v);
};

extern tcStatement* gStatement;

// True while the session goes on; BYE clears it (the shell's loops end).
extern bool gBlnRunApp;
