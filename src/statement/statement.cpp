// The statement executor's core: the dispatch table that maps keyword
// tokens to their handlers, the dispatcher, the frame of a run (its stacks
// kept for CONTINUE) and the run-control commands (RUN, STOP, END,
// CONTINUE, TRACE, UNTRACE, BREAK, UNBREAK). The walk is src/run's.
#include "statement/statement.h"

#include <cassert>
#include <string>

#include "diagnostics/func.h"
#include "expression/parser.h"
#include "expression/scanner.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "program/program.h"
#include "statement/check.h"
#include "statement/statements.h"
#include "statement/syntax.h"
#include "tokenizer/const.h"

tcStatement* gStatement = nullptr;
bool gBlnRunApp = false;

namespace {

using tHandler = void (*)(tcStatement&);

// One row of the dispatch table: a keyword token and its handler. `goOn` is
// the dispatcher's result after it: true lets the line continue with ":".
struct tDispatchRow {
    uint8_t group;
    uint8_t slot;
    tHandler handler;
    bool goOn;
    tCheckReader check;  // the checker's reading of the statement
};

// Calls a handler that takes no argument, so that it fits the table.
template <void (tcStatement::*Handler)()>
void Call(tcStatement& s) {
    (s.*Handler)();
}

// LET: the keyword, then an assignment.
void Call_Let(tcStatement& s) { s.LetStatement(kVarPropNone); }

// FILECOPY and FILEMOVE share a handler that is told the command's slot.
void Call_FileCopy(tcStatement& s) { s.Do_Stmt_FileCopyMove(kw::FileCopy); }
void Call_FileMove(tcStatement& s) { s.Do_Stmt_FileCopyMove(kw::FileMove); }

using S = tcStatement;

// Every statement and command with a handler (statements.h).
constexpr tDispatchRow kDispatchTable[] = {
#define PELKO_DISPATCH_ROW(group, slot, handler, goOn, check, compile) {group, slot, handler, goOn, check},
    PELKO_STATEMENTS(PELKO_DISPATCH_ROW)
#undef PELKO_DISPATCH_ROW
};

struct tDispatchEntry {
    tHandler handler = nullptr;
    bool goOn = false;
    tCheckReader check = nullptr;
};
using tDispatchIndex = tStatementIndex<tDispatchEntry>;

// Spreads the table over the [group][slot] array at compile time.
constexpr tDispatchIndex BuildDispatchIndex() {
    tDispatchIndex index{};
    for (const tDispatchRow& row : kDispatchTable) index[row.group][row.slot] = {row.handler, row.goOn, row.check};
    return index;
}

constexpr tDispatchIndex kDispatchIndex = BuildDispatchIndex();

}  // namespace

tStatementEntry StatementEntry(uint8_t group, uint8_t slot) {
    const tDispatchEntry entry = StatementIndexEntry(kDispatchIndex, group, slot);
    return {entry.check, entry.goOn};
}

namespace {

// The executor as the dispatcher's sink: each statement runs as it is
// found. The result is the dispatcher's: true lets the line go on with ":".
struct tDispatching {
    tcStatement& x;

    static bool EmptyStatement() { return false; }  // an empty statement does nothing
    static bool NoStatement(uint8_t) {
        // A digit, a quote, an operator or ":" cannot start an assignment.
        PrintError(err_VariableExpected, "");
        return false;
    }
    [[gnu::always_inline]] bool Keyword(uint8_t group, uint8_t slot) {
        if (slot >= kStatementSlots) return false;
        const tDispatchEntry& entry = kDispatchIndex[group][slot];
        if (!entry.handler) return false;
        entry.handler(x);
        return entry.goOn;
    }
    bool Assignment() {
        x.Do_Stmt_Let(kVarPropNone);
        return false;
    }
    static bool StatementExpected(uint8_t ch) {
        if (LogOn()) PrintLog("Ececute_Statement: ch=" + std::to_string(ch));
        PrintError(err_StatementExpected, "");
        return false;
    }
};

}  // namespace

// Dispatches the statement at the scanner to its handler.
bool tcStatement::Execute_Statement() {
    PrintLog("Ececute_Statement");
    tDispatching sink{*this};
    return DispatchStatement(sink, *gScanner);
}

// The statements of the line at the scanner, after its number.
void tcStatement::ExecuteLine() {
    gError = false;
    gScanner->SkipDigits();
    ClearValueStack();
    for (;;) {
        if (!Execute_Statement()) return;
        if (gScanner->GetCharacter() == ':') continue;
        gScanner->SkipSpaces();
        if (!gScanner->GetEndOfLine()) PrintError(err_EndOfLineExpected, "");
        return;
    }
}

// Ends the run as a STOP in line nr would, after a Ctrl+C.
void tcStatement::StopByInterrupt(int32_t nr) {
    ClearInterrupt();
    if (!fProgRun) return;  // the line ended the run itself (END, STOP, an error)
    fProgStopBy = nr;
    StopRunning();
    fStopKeeps = true;
}

// A run that ended by STOP, a breakpoint or Ctrl+C, in a line without an
// error, keeps its stacks and where it would have gone on, for CONTINUE; any
// other end empties them. In nested runs the innermost loop decides; the
// loops around it then leave what it kept.
void tcStatement::EndRun() {
    StopRunning();  // the run loops around this one end too
    if (fKeptStacks) return;
    if (fStopKeeps && fProgStopBy != 0 && !gError) {
        fKeptStacks = true;
        fHasResume = true;
        if (fRepeatStopLine && gProgram->GetLineFromProgLineNr(fProgStopBy))
            fResumeLineNr = fProgStopBy;
        else
            fResumeLineNr = gProgram->fEOP ? 0 : gProgram->Cur()->ProgramLineNr;
        fResumeEdits = gProgram->fEdits;
        return;
    }
    fStackSub.Clear();
    fStackFor.Clear();
}

void tcStatement::ForgetResume() {
    fHasResume = false;
    fResumeLineNr = 0;
    DropKeptStacks();
}

int32_t tcStatement::ContinueLineNr() const {
    if (fProgStopBy == 0) return 0;
    if (fHasResume && fResumeEdits == gProgram->fEdits) return fResumeLineNr;
    const tProgramLine* stopped = gProgram->GetLineFromProgLineNr(fProgStopBy);
    return stopped && stopped->NextProgramLine ? stopped->NextProgramLine->ProgramLineNr : 0;
}

// The run loop walks the lines; RUN and CONTINUE ask it for the nesting
// bound before they change anything.
void tcStatement::Do_Stmt_Run_Intern(tSuccessor first) {
    assert(fRunDriver && "the shell installs the run loop before anything runs");
    fRunDriver->RunLines(first);
}

void tcStatement::BeginRun() {
    fProgRun = true;
    fStopKeeps = false;
    fRepeatStopLine = false;
    fKeptStacks = false;
    fHasResume = false;
}

// RUN [n]: clears the variables and runs from the first line or line n.
void tcStatement::Do_Stmt_Run() {
    PrintLog("do_Stmt_Stmt_Run");
    if (gProgram->fCount == 0 || fRunDriver->NestingFull()) return;
    ForgetResume();
    Do_Stmt_ClearVar();
    tProgramLine* first = gScanner->GetEndOfStatement() ? gProgram->fFirstProgramLine
                                                        : gProgram->GetLineFromProgLineNr(gScanner->GetInt());
    Do_Stmt_Run_Intern({tSuccessor::kAt, first});
}

// STOP: ends the run after this line and remembers where to resume. Typed
// at the prompt it only moves the resume point to after the current line.
void tcStatement::Do_Stmt_Stop() {
    PrintLog("do_Stmt_Stop");
    if (fProgRun)
        fStopKeeps = true;
    else if (fRunDriver->Depth() == 0)
        ForgetResume();
    fProgStopBy = gProgram->Cur()->ProgramLineNr;
    StopRunning();
}

// END: ends the run; there is nothing to resume.
void tcStatement::Do_Stmt_End() {
    PrintLog("do_Stmt_End");
    fProgStopBy = 0;
    fStopKeeps = false;
    StopRunning();
    ForgetResume();
}

// CONTINUE: resumes where the stopped run would have gone on, with its open
// loops and returns. After a change to the lines it goes on after the
// stopped line with none.
void tcStatement::Do_Stmt_Continue() {
    PrintLog("do_Stmt_Continue");
    if (fProgStopBy == 0 || fProgRun || fRunDriver->NestingFull()) return;
    if (fHasResume && fResumeEdits == gProgram->fEdits)
        return Do_Stmt_Run_Intern({tSuccessor::kAt, gProgram->GetLineFromProgLineNr(fResumeLineNr)});
    ForgetResume();
    Do_Stmt_Run_Intern({tSuccessor::kAfter, gProgram->GetLineFromProgLineNr(fProgStopBy)});
}

// TRACE: the run loop shows each line's number before the line runs.
void tcStatement::Do_Stmt_Trace() {
    PrintLog("do_Stmt_Trace");
    fTrace = true;
    RaiseAttention();
}

// UNTRACE: ends TRACE.
void tcStatement::Do_Stmt_UnTrace() {
    PrintLog("do_Stmt_UnTrace");
    fTrace = false;
}

// BREAK n: a run stops after line n.
void tcStatement::Do_Stmt_Break() {
    PrintLog("do_Stmt_Break");
    if (gProgram->fCount == 0) return;
    gProgram->SetBreakPoint(gScanner->GetInt(), true);
}

// UNBREAK n: removes the breakpoint of line n.
void tcStatement::Do_Stmt_UnBreak() {
    PrintLog("do_Stmt_UnBreak");
    if (gProgram->fCount == 0) return;
    gProgram->SetBreakPoint(gScanner->GetInt(), false);
}

// Evaluates an expression and takes its entry off the value stack.
const tStackValue* tcStatement::Evaluate() {
    const int16_t before = gTop;
    if (!gParser->Parse_Expression() || gTop != before + 1) {
        gTop = before;
        return nullptr;
    }
    return &gStackValue[gTop--];
}

// Evaluate for a number; a string is reported as `err`.
const tStackValue* tcStatement::EvaluateNumber(tErrorCode err) {
    const tStackValue* v = Evaluate();
    if (v && v->Typ != tVT_Number) {
        PrintError(err, "");
        return nullptr;
    }
    return v;
}
