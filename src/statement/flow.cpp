// Control-flow statements: IF ... THEN, GOTO, GOSUB and RETURN, ON ... GOTO
// and ON ... GOSUB, the counted loop FOR ... TO ... STEP with NEXT, and CALL.
// A jump hands the run loop the line the run goes on with; at the prompt,
// where no run loop walks the lines, it moves the program's current line.
#include "platform/real.h"
#include <cfloat>
#include <cmath>
#include <string>

#include "diagnostics/func.h"
#include "expression/operations.h"
#include "expression/parser.h"
#include "expression/reader.h"
#include "expression/scanner.h"
#include "expression/variable.h"
#include "platform/numconv.h"
#include "program/program.h"
#include "statement/statement.h"
#include "statement/syntax.h"
#include "tokenizer/const.h"

namespace {

// Detail texts of the faults reported here.
constexpr std::string_view kSelectorText = "ON selector does not fit 32 bits";
constexpr std::string_view kLoopRangeText = "loop variable out of range";

// True when the number variable is a constant (a loop cannot count it).
bool IsConstantNumber(std::string_view name) {
    const tcVariableList::tVariableItem* item = gVariableNumber->Find(name);
    return item && (item->Properties & kVarPropConstant);
}

}  // namespace

// The reading sink of the statement syntax: each part acts as it is read.
struct tReadingStatement {
    tcStatement& x;

    static bool Error(tErrorCode err, std::string_view detail) {
        PrintError(err, detail);
        return false;
    }
    static void Log(const char* text) { PrintLog(text); }
    static void ReadVariable(std::string_view& name, tVariableTyp& typ) { gParser->ReadVariable(name, typ); }

    [[gnu::always_inline]] bool IfCondition() {
        const tStackValue* cond = tcStatement::EvaluateNumber(err_ExpressionMustBeInteger);
        if (!cond || cond->Int != 1) {
            PrintLog("do_Stmt_Stmt_IF: false-Teil");
            return false;
        }
        PrintLog("do_Stmt_IF: true-Teil");
        return true;
    }
    bool IfThen() { return x.Execute_Statement(); }

    bool Jump(int32_t n, bool gosub) {
        if (gosub)
            x.GosubTo(n);
        else
            x.JumpTo(n);
        return true;
    }

    static bool ForNumber(tReal& out) {
        const tStackValue* v = tcStatement::EvaluateNumber(err_OperandsNotOfSameType);
        if (!v) return false;
        out = v->Int;
        return true;
    }
};

// FOR's sink: the loop, filled part by part.
struct tReadingFor : tReadingStatement {
    tStackForItem item;

    bool ForStart() { return ForNumber(item.VarStart); }
    bool ForEnd() {
        if (!ForNumber(item.VarEnd)) return false;
        if (item.VarStart > item.VarEnd) return Error(err_SyntaxError, "");
        return true;
    }
    bool ForStep() {
        if (!ForNumber(item.VarStep)) return false;
        if (item.VarStep < 0) return Error(err_SyntaxError, "");
        return true;
    }
    bool ForOpen(std::string_view name) {
        item.Name = std::string(name);
        if (IsConstantNumber(item.Name)) return Error(err_VariableIsConstant, item.Name);
        if (!x.CanOpenLoop(item.Name))
            return Error(err_InterpreterError, "more than " + std::to_string(kMaxForDepth) + " open FOR loops");
        x.OpenLoop(item);
        return true;
    }
};

// ON's sink: the selector, read before the list, picks the k-th line
// number of the list. A missing number (or the number 0) before it ends the
// statement without a jump.
struct tReadingOn : tReadingStatement {
    int32_t selector = 0;
    int32_t read = 0;    // numbers of the list read so far
    int32_t target = 0;  // the selected line, 0 until it is read
    bool gosub = false;

    bool OnSelector(std::string_view name) {
        if (!RoundToInt32(gVariableNumber->GetValue(std::string(name)), selector))
            return Error(err_BadValue, kSelectorText);
        if (selector < 1) return Error(err_LineNumberDoesNotExist, std::to_string(selector));
        return true;
    }
    void OnListStart(bool isGosub) { gosub = isGosub; }
    bool OnEntry(int32_t n, uint32_t) {
        if (n == 0) return false;
        if (++read < selector) return true;
        target = n;
        return false;
    }
    static bool OnListFault(tErrorCode err, uint32_t) { return Error(err, ""); }
    bool OnListEnd() {
        if (target == 0) return true;
        if (gosub) {
            x.GosubTo(target);
            return true;
        }
        x.JumpTo(target);
        return true;
    }
};

// A run loop walks the lines: it goes there after this line. Else this is
// a typed line, and the program's current line moves at once.
void tcStatement::GoOnAt(tProgramLine* line, bool after) {
    if (fRunDriver && fRunDriver->Depth() > 0) {
        fSuccessor = {after ? tSuccessor::kAfter : tSuccessor::kAt, line};
        return;
    }
    gProgram->GotoLine(line);
}

// Goes to line n. A missing line is reported while the jumping line is
// still the current one, so that the report names it; the run then goes
// to no line, which ends it.
void tcStatement::JumpTo(int32_t n, tProgramLine* line) {
    if (!line) line = gProgram->GetLineFromProgLineNr(n);
    if (!line) PrintError(err_LineNumberDoesNotExist, std::to_string(n));
    GoOnAt(line, false);
}

// Pushes the current line for RETURN and jumps to line n.
void tcStatement::GosubTo(int32_t n, tProgramLine* line) {
    DropKeptStacks();
    if (fStackSub.getCount() >= kMaxGosubDepth) [[unlikely]]
        return ReportGosubDepth();
    fStackSub.Push(gProgram->Cur()->ProgramLineNr, gProgram->fCurStored);
    JumpTo(n, line);
}

void tcStatement::ReportGosubDepth() {
    PrintError(err_InterpreterError, "more than " + std::to_string(kMaxGosubDepth) + " open GOSUB returns");
}

// IF condition THEN statement: the statement runs when the condition is 1.
void tcStatement::Do_Stmt_If() {
    PrintLog("do_Stmt_Stmt_IF");
    tReadingStatement sink{*this};
    ReadIf(sink, *gScanner);
}

// GOTO n
void tcStatement::Do_Stmt_Goto() {
    PrintLog("do_Stmt_Goto");
    tReadingStatement sink{*this};
    ReadJump(sink, *gScanner, false);
}

// GOSUB n
void tcStatement::Do_Stmt_Gosub() {
    PrintLog("do_Stmt_GoSub");
    tReadingStatement sink{*this};
    ReadJump(sink, *gScanner, true);
}

// RETURN: back to the line that called; the run goes on after it.
void tcStatement::Do_Stmt_Return() {
    PrintLog("do_Stmt_Return");
    DropKeptStacks();
    ReturnFromGosub();
}

// RETURN's work: the run goes on with the line after the calling line (with
// none, and so ends, when that line is gone).
void tcStatement::ReturnFromGosub() {
    if (fStackSub.getCount() == 0) return;
    tReturnPoint back = fStackSub.Pop();
    GoOnAt(back.Line.Resolve(back.ProgramLineNr), true);
}

// ON variable GOTO n1, n2, ... or ON variable GOSUB n1, n2, ...
void tcStatement::Do_Stmt_On() {
    PrintLog("do_Stmt_On...Goto, On...Gosub");
    tReadingOn sink{{*this}};
    ReadOn(sink, *gScanner);
}

// FOR variable = start TO end [STEP step]: opens a loop and sets the
// variable to its start. A loop counts upwards and runs at least once.
void tcStatement::Do_Stmt_For() {
    PrintLog("do_Stmt_Stmt_For");
    DropKeptStacks();
    tReadingFor sink{{*this}, {}};
    sink.item.ProgramLineNr = gProgram->Cur()->ProgramLineNr;
    sink.item.ForLine = tLineRef::Found(gProgram->fCurStored);
    sink.item.VarStep = 1;
    ReadFor(sink, *gScanner);
}

// A loop on a variable that already has one replaces it, together with the
// loops opened inside it, so jumping back to a FOR does not pile up; only a
// loop on a new variable makes the stack deeper.
bool tcStatement::CanOpenLoop(const std::string& name) const {
    return fStackFor.FindByName(name) >= 0 || fStackFor.Count() < kMaxForDepth;
}

void tcStatement::OpenLoop(const tStackForItem& item) {
    const int32_t open = fStackFor.FindByName(item.Name);
    if (open >= 0) fStackFor.TruncateTo(open);
    fStackFor.Add(item);
}

// NEXT: steps the innermost loop; back to its FOR line until it passes the
// end. Anything after the keyword is ignored.
void tcStatement::Do_Stmt_Next() {
    DropKeptStacks();
    NextLoopStep();
}

// NEXT's general way: resolves what changed, reports a loop variable that
// leaves the numbers, and leaves the loop past its end. Another pass goes on
// with the line after the FOR line (with none when that line is gone).
void tcStatement::NextLoopStep() {
    if (fStackFor.Empty()) {
        PrintError(err_SyntaxError, "next");
        return;
    }
    tStackForItem& loop = fStackFor.Last();
    tcVariableList::tVariableItem* item = loop.Var.Resolve(*gVariableNumber, loop.Name);
    const tReal v = (item ? tcVariableNumberList::ItemValue(*item) : 0) + loop.VarStep;
    if (!IsFiniteNumber(v)) {
        fStackFor.DeleteLast();
        PrintError(err_BadValue, kLoopRangeText);
        return;
    }
    if (item)
        tcVariableNumberList::SetItemValue(*item, v);
    else
        gVariableNumber->SetValue(loop.Name, kVarPropNone, v);
    if (v > loop.VarEnd) {
        fStackFor.DeleteLast();
        return;
    }
    GoOnAt(loop.ForLine.Resolve(loop.ProgramLineNr), true);
}

// CALL: subroutines by name are not supported.
void tcStatement::Do_Stmt_Call() {
    PrintLog("do_Stmt_Call");
    PrintError(err_NotSupported, KeywordText(tsc_Statement, kw::Call));
}
