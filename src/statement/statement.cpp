// The statement executor's core: the dispatch table that maps keyword
// tokens to their handlers, the dispatcher, the frame of a run (its stacks
// kept for CONTINUE) and the run-control commands (RUN, STOP, END,
// CONTINUE, TRACE, UNTRACE, BREAK, UNBREAK). The walk is src/run's.
#include "statement/statement.h"

#include <array>
#include <cassert>
#include <string>

#include "diagnostics/func.h"
#include "expression/parser.h"
#include "expression/scanner.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "program/program.h"
#include "statement/check.h"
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

// LET: the variable marker must follow the keyword.
void Call_Let(tcStatement& s) {
    gScanner->SkipSpaces();
    if (!gScanner->CheckNextCharacter(static_cast<char>(tsc_Variable))) {
        PrintError(err_VariableExpected, "");
        return;
    }
    s.Do_Stmt_Let(kVarPropNone);
}

// FILECOPY and FILEMOVE share a handler that is told the command's slot.
void Call_FileCopy(tcStatement& s) { s.Do_Stmt_FileCopyMove(kw::FileCopy); }
void Call_FileMove(tcStatement& s) { s.Do_Stmt_FileCopyMove(kw::FileMove); }

using S = tcStatement;

// Every statement and command with a handler. Keywords of a group that are
// missing here (then, else, to, step, sub, subend, data, read, restore)
// start a statement that does nothing.
constexpr tDispatchRow kDispatchTable[] = {
    {tsc_Command, kw::Run, Call<&S::Do_Stmt_Run>, false, Check_RunLine},
    {tsc_Command, kw::Stop, Call<&S::Do_Stmt_Stop>, false, Check_Nothing},
    {tsc_Command, kw::End, Call<&S::Do_Stmt_End>, false, Check_Nothing},
    {tsc_Command, kw::List, Call<&S::Do_Stmt_List>, true, Check_List},
    {tsc_Command, kw::New, Call<&S::Do_Stmt_New>, false, Check_Nothing},
    {tsc_Command, kw::Bye, Call<&S::Do_Stmt_Bye>, true, Check_Bye},
    {tsc_Command, kw::Trace, Call<&S::Do_Stmt_Trace>, false, Check_Nothing},
    {tsc_Command, kw::UnTrace, Call<&S::Do_Stmt_UnTrace>, false, Check_Nothing},
    {tsc_Command, kw::Break, Call<&S::Do_Stmt_Break>, false, Check_LineNumber},
    {tsc_Command, kw::UnBreak, Call<&S::Do_Stmt_UnBreak>, false, Check_LineNumber},
    {tsc_Command, kw::Continue, Call<&S::Do_Stmt_Continue>, false, Check_Nothing},
    {tsc_Command, kw::Info, Call<&S::Do_Stmt_Info>, false, Check_Nothing},
    {tsc_Command, kw::Help, Call<&S::Do_Stmt_Help>, false, Check_Nothing},
    {tsc_Command, kw::Compile, Call<&S::Do_Stmt_Compile>, false, Check_Unsupported},
    {tsc_Command, kw::ClearVar, Call<&S::Do_Stmt_ClearVar>, false, Check_Nothing},
    {tsc_Command, kw::Execute, Call<&S::Do_Stmt_Execute>, false, Check_Execute},
    {tsc_Statement, kw::If, Call<&S::Do_Stmt_If>, false, Check_If},
    {tsc_Statement, kw::For, Call<&S::Do_Stmt_For>, false, Check_For},
    {tsc_Statement, kw::Next, Call<&S::Do_Stmt_Next>, false, Check_Next},
    {tsc_Statement, kw::On, Call<&S::Do_Stmt_On>, false, Check_On},
    {tsc_Statement, kw::Goto, Call<&S::Do_Stmt_Goto>, false, Check_Goto},
    {tsc_Statement, kw::Gosub, Call<&S::Do_Stmt_Gosub>, false, Check_Gosub},
    {tsc_Statement, kw::Return, Call<&S::Do_Stmt_Return>, false, Check_Nothing},
    {tsc_Statement, kw::Call, Call<&S::Do_Stmt_Call>, false, Check_Unsupported},
    {tsc_Statement, kw::Rem, Call<&S::Do_Stmt_Rem>, false, Check_Rem},
    {tsc_Statement, kw::Let, Call_Let, false, Check_LetKeyword},
    {tsc_Statement, kw::Randomize, Call<&S::Do_Stmt_Randomize>, false, Check_Nothing},
    {tsc_Statement, kw::Pause, Call<&S::Do_Stmt_Pause>, false, Check_Pause},
    {tsc_Statement, kw::Const, Call<&S::Do_Stmt_Const>, false, Check_Const},
    {tsc_FileIO, kw::Save, Call<&S::Do_Stmt_Save>, false, Check_FileName},
    {tsc_FileIO, kw::Load, Call<&S::Do_Stmt_Load>, false, Check_FileName},
    {tsc_FileIO, kw::SaveBin, Call<&S::Do_Stmt_SaveBin>, false, Check_FileName},
    {tsc_FileIO, kw::LoadBin, Call<&S::Do_Stmt_LoadBin>, false, Check_FileName},
    {tsc_FileIO, kw::Dir, Call<&S::Do_Stmt_Dir>, false, Check_Nothing},
    {tsc_FileIO, kw::FileDelete, Call<&S::Do_Stmt_FileDelete>, false, Check_FileName},
    {tsc_FileIO, kw::FileCopy, Call_FileCopy, false, Check_FileNames},
    {tsc_FileIO, kw::FileMove, Call_FileMove, false, Check_FileNames},
    {tsc_Console, kw::Input, Call<&S::Do_Stmt_Input>, false, Check_Input},
    {tsc_Console, kw::Print, Call<&S::Do_Stmt_Print>, false, Check_Print},
    {tsc_Console, kw::ScrClear, Call<&S::Do_Stmt_ScrClear>, false, Check_Nothing},
    {tsc_Console, kw::ScrColor, Call<&S::Do_Stmt_ScrColor>, false, Check_ScrColor},
    {tsc_Console, kw::ScrCurPos, Call<&S::Do_Stmt_ScrCurPos>, false, Check_ScrCurPos},
    {tsc_Console, kw::ScrBChar, Call<&S::Do_Stmt_ScrBHVChar>, false, Check_Nothing},
    {tsc_Console, kw::ScrVCHar, Call<&S::Do_Stmt_ScrBHVChar>, false, Check_Nothing},
    {tsc_Console, kw::ScrHChar, Call<&S::Do_Stmt_ScrBHVChar>, false, Check_Nothing},
};

// Keyword groups are 1..5 and no group has 32 slots, so a [group][slot]
// array indexed straight from the two token bytes finds a handler in one
// step; slots beyond it have no handler.
constexpr int kGroups = 6;
constexpr int kSlots = 32;

struct tDispatchEntry {
    tHandler handler = nullptr;
    bool goOn = false;
    tCheckReader check = nullptr;
};
using tDispatchIndex = std::array<std::array<tDispatchEntry, kSlots>, kGroups>;

// Spreads the table over the [group][slot] array at compile time.
constexpr tDispatchIndex BuildDispatchIndex() {
    tDispatchIndex index{};
    for (const tDispatchRow& row : kDispatchTable) index[row.group][row.slot] = {row.handler, row.goOn, row.check};
    return index;
}

constexpr tDispatchIndex kDispatchIndex = BuildDispatchIndex();

}  // namespace

tStatementEntry StatementEntry(uint8_t group, uint8_t slot) {
    if (group >= kGroups || slot >= kSlots) return {};
    const tDispatchEntry& entry = kDispatchIndex[group][slot];
    return {entry.check, entry.goOn};
}

// Dispatches the statement at the scanner to its handler.
bool tcStatement::Execute_Statement() {
    PrintLog("Ececute_Statement");
    gScanner->SkipSpaces();
    if (gScanner->GetEndOfLine()) return false;  // an empty statement does nothing
    auto ch = static_cast<uint8_t>(gScanner->GetCharCur());
    if (ch >= 32) {
        // A digit, a quote, an operator or ":" cannot start an assignment.
        PrintError(err_VariableExpected, "");
        return false;
    }
    gScanner->GetCharacter();
    switch (ch) {
        case tsc_Command:
        case tsc_Statement:
        case tsc_FileIO:
        case tsc_Console: {
            auto slot = static_cast<uint8_t>(gScanner->GetCharacter());
            if (slot >= kSlots) return false;
            const tDispatchEntry& entry = kDispatchIndex[ch][slot];
            if (!entry.handler) return false;
            entry.handler(*this);
            return entry.goOn;
        }
        case tsc_Variable:
            Do_Stmt_Let(kVarPropNone);
            return false;
        default:
            if (LogOn()) PrintLog("Ececute_Statement: ch=" + std::to_string(ch));
            PrintError(err_StatementExpected, "");
            return false;
    }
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
