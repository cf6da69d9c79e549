// Runs compiled lines: each statement through the executor's routines, its
// expressions through their trees; whatever is not the plain case goes to the
// reading interpreter before it has had an effect, which reports as always.
#include "platform/real.h"
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "compile/linecode.h"
#include "compile/nodes.h"
#include "diagnostics/func.h"
#include "expression/operations.h"
#include "expression/parser.h"
#include "platform/numconv.h"
#include "platform/screen.h"
#include "statement/statement.h"

namespace {

// What every slot of a line names now: run before the line whenever a store
// has created or freed items since the slots were last resolved.
const tNumberCell kAbsentNumber{0, 0, true};
void ResolveSlots(tLineCode& code) {
    for (tVarSlot& v : code.Vars) {
        if (v.Typ == tVT_String) {
            v.Item = gVariableString->Find(v.Name);
            continue;
        }
        v.Item = gVariableNumber->Find(v.Name);
        v.Number = v.Item ? &tcVariableNumberList::ItemCell(*v.Item) : &kAbsentNumber;
        v.Writable = v.Item && !(v.Item->Properties & kVarPropConstant) ? &tcVariableNumberList::ItemCell(*v.Item)
                                                                         : nullptr;
    }
    for (tNode& n : code.Nodes) {
        if (n.LNumVar) n.LNum = n.LVar->Number;
        if (n.RNumVar) n.RNum = n.RVar->Number;
    }
    for (std::size_t i = 0; i < code.StmtCount(); ++i)
        if (tStmt& st = code.Stmts()[i]; st.V) st.To = st.V->Writable;
}

// Compiles the line when it has no compiled form yet and resolves its
// variables for the stores as they are now.
[[gnu::noinline]] void PrepareLine(tProgramLine& line) {
    if (!line.Code) line.Code = CompileLine(line);
    ResolveSlots(static_cast<tLineCode&>(*line.Code));
    line.CodeGeneration = tcVariableList::sAnyGeneration;
}

// The value of a number variable (0 while it does not exist).
[[gnu::always_inline]] inline tReal NumberOf(const tVarSlot& v) { return v.Number->Value(); }


// Points the line scanner at the line's executed form at `pos`, for the
// reading interpreter to go on from there.
void ScannerAt(const tProgramLine& line, uint32_t pos) {
    gScanner->SetPrgmLine(line.ProgramLineNr, line.TextScan.view());
    gScanner->SetPrgm(gScanner->fPrgm);
    gScanner->fLinePos = pos;
}

// The reading parser's value of the expression whose text starts at `pos`,
// as a reading statement would evaluate it; it reports what it meets. Null
// after a report that leaves no value. Out of line: it runs only after a
// fault of the compiled form.
[[gnu::noinline]] const tStackValue* ReadValue(const tProgramLine& line, uint32_t pos) {
    ScannerAt(line, pos);
    gTop = 0;
    return tcStatement::Evaluate();
}

// A number expression's value; false after a report.
[[gnu::always_inline]] inline bool NumberValue(const tLineCode& code, const tProgramLine& line, uint16_t index,
                                               tReal& out) {
    const tExpr& e = code.Exprs[index];
    if (RunTree(e, out)) return true;
    const tStackValue* v = ReadValue(line, e.Pos);
    if (!v) return false;
    out = v->Int;
    return true;
}

// Hands a statement to its reading handler, which reads it again from the
// text after its keyword and reports what the compiled form stopped at.
void ReadStatement(tcStatement& ex, const tProgramLine& line, uint32_t pos, void (tcStatement::*handler)()) {
    ScannerAt(line, pos);
    (ex.*handler)();
}

// A jump whose target must be looked up: the target, or null after the
// executor reported the missing line (in line `lineNr`, named first).
[[gnu::noinline]] tProgramLine* JumpToSlot(tcStatement& executor, tLineSlot& target, int32_t lineNr) {
    if (tProgramLine* to = target.Ref.Resolve(target.Nr)) return to;
    executor.fRunLineNr = lineNr;
    executor.JumpTo(target.Nr);
    return nullptr;
}

// Out of line: the usual number assignment runs in the line's step.
[[gnu::noinline]] void RunLet(const tProgramLine& line, const tStmt& st) {
    tVarSlot& var = *st.V;
    tcVariableList::tVariableItem* item = var.Item;
    const tExpr& e = *st.E;
    if (var.Typ == tVT_Number) {
        tReal value;
        if (!RunTree(e, value)) [[unlikely]] {
            const tStackValue* v = ReadValue(line, e.Pos);
            if (!v) return;
            value = v->Int;
        }
        if (var.Writable) [[likely]] {
            var.Writable->SetReal(value);
            return;
        }
        const tErrorCode err =
            item ? tcVariableNumberList::SetItemValue(*item, value) : gVariableNumber->SetValue(var.Name, st.Prop, value);
        if (err != no_Error) PrintError(err, var.Name);
        return;
    }
    // A string: stored straight from the tree's result buffer, or from the
    // reading parser's value after a fault.
    std::string_view text;
    if (RunStringTree(e)) {
        text = gTreeString.view();
    } else {
        const tStackValue* v = ReadValue(line, e.Pos);
        if (!v) return;
        text = v->BStr.view();
    }
    const tErrorCode err =
        item ? gVariableString->SetItemValue(*item, text) : gVariableString->SetValue(var.Name, st.Prop, text);
    if (err != no_Error) PrintError(err, var.Name);
}

// PRINT: every value made first, then written; nothing of the statement is
// read after the first write (which may yield). A fault in a value, or more
// values than are kept here, goes to the reading handler before anything
// is written, which reports exactly as it always does.
constexpr uint16_t kPrintValues = 32;
void RunPrint(tcStatement& ex, tLineCode& code, const tProgramLine& line, const tStmt& st) {
    const uint16_t count = st.ListCount;
    if (count > kPrintValues) return ReadStatement(ex, line, st.Pos, &tcStatement::Do_Stmt_Print);
    tStackValue values[kPrintValues];
    for (uint16_t i = 0; i < count; ++i) {
        const tExpr& e = code.Exprs[code.List[st.ListFirst + i]];
        tStackValue& v = values[i];
        v.Typ = e.Typ;
        const bool made = e.Typ == tVT_String ? RunStringTree(e) && (SetBStr80(v.BStr, gTreeString.view()), true)
                                              : RunTree(e, v.Int);
        if (!made) return ReadStatement(ex, line, st.Pos, &tcStatement::Do_Stmt_Print);
    }
    for (uint16_t i = 0; i < count; ++i) ex.Do_Stmt_Print_Stack(values[i]);
    ex.EndPrintRow(false);
}

// FOR: the plain case opens the loop here; a start above the end, a
// negative step, a constant, a full loop stack or a fault in an expression
// go to the reading handler. Out of line: its loop item would make the
// frame of the line's run too large for the run loop to take it in.
[[gnu::noinline]] void RunFor(tcStatement& ex, tLineCode& code, const tProgramLine& line, const tStmt& st) {
    tStackForItem item;
    tReal step = 1;
    tVarSlot& var = *st.V;
    if (!RunTree(code.Exprs[st.Expr[0]], item.VarStart) || !RunTree(code.Exprs[st.Expr[1]], item.VarEnd) ||
        item.VarStart > item.VarEnd || (st.HasStep && (!RunTree(code.Exprs[st.Expr[2]], step) || step < 0)))
        return ReadStatement(ex, line, st.Pos, &tcStatement::Do_Stmt_For);
    item.VarStep = step;
    const tcVariableList::tVariableItem* found = var.Item;
    if ((found && (found->Properties & kVarPropConstant)) || !ex.CanOpenLoop(var.Name))
        return ReadStatement(ex, line, st.Pos, &tcStatement::Do_Stmt_For);
    item.ProgramLineNr = gProgram->Cur()->ProgramLineNr;
    item.ForLine = tLineRef::Found(gProgram->fCurStored);
    item.Name = var.Name;
    ex.OpenLoop(item);
}

// A line known to be stored, never null: said so to the compiler, so that
// the run loop's test of the successor a line hands back folds away.
[[gnu::always_inline]] inline tProgramLine* Stored(tProgramLine* line) {
    assert(line);
    if (!line) __builtin_unreachable();
    return line;
}

// GOSUB to a stored line and RETURN, from a compiled line that stands on
// its stored line: the usual case in one step (the call pushed; the line
// to go on with); false or null (nothing done) for anything the general
// routines must decide.
[[gnu::always_inline]] inline bool CallStored(tcStatement& ex) {
    tProgramLine* from = gProgram->fCurStored;
    return !ex.KeepsStacks() && ex.fStackSub.PushInRoom(from->ProgramLineNr, from, kMaxGosubDepth);
}
[[gnu::always_inline]] inline tProgramLine* ReturnStored(tcStatement& ex) {
    tReturnPoint* back = ex.fStackSub.Top();
    if (!back || !back->Line.Known()) return nullptr;
    tProgramLine* next = back->Line.Line->NextProgramLine;
    if (!next) return nullptr;
    ex.fStackSub.DropTop();
    return next;
}

// ON: the plain case (a selector within the list, no 0 before it) jumps
// here, to the line handed back; anything else goes to the reading
// handler, and null leaves the successor to the executor.
tProgramLine* RunOn(tcStatement& ex, tLineCode& code, const tProgramLine& line, const tStmt& st) {
    int32_t k;
    if (int64_t w; WholeOf(*st.V->Number, w) && w >= 1 && w <= st.ListCount) {
        k = static_cast<int32_t>(w);
    } else if (!RoundToInt32(NumberOf(*st.V), k) || k < 1 || k > st.ListCount) {
        return ReadStatement(ex, line, st.Pos, &tcStatement::Do_Stmt_On), nullptr;
    }
    // The list was read up to its first 0, so only its last entry can be
    // 0: the k-th entry is the only one to check.
    tLineSlot& target = code.Lines[code.List[st.ListFirst + static_cast<uint32_t>(k - 1)]];
    if (target.Nr == 0) return ReadStatement(ex, line, st.Pos, &tcStatement::Do_Stmt_On), nullptr;
    tProgramLine* to = target.Ref.Resolve(target.Nr);
    if (st.Gosub) {
        if (to && CallStored(ex)) [[likely]]
            return to;
        return ex.GosubTo(target.Nr, to), nullptr;
    }
    if (to) [[likely]]
        return to;
    return ex.JumpTo(target.Nr), nullptr;  // reports the missing line
}

// The bounds of NEXT's whole-number stepping: an end within 2^62 and a
// step within 2^53 (the sum is checked for overflow all the same).
constexpr int64_t kWholeLoopBound = int64_t{1} << 62;
constexpr int64_t kWholeStepBound = int64_t{1} << 53;
bool IsWholeWithin(tReal v, int64_t bound) {
    return std::fabs(v) <= static_cast<tReal>(bound) && std::floor(v) == v;
}

// What a compiled NEXT steps: the loop's variable and FOR line found again
// for another loop or after a store or the program changed, and whether
// the loop can step in whole numbers.
[[gnu::noinline]] void ResolveLoop(tLoopCache& c, tStackForItem& loop, uint64_t epoch) {
    tcVariableList::tVariableItem* item = loop.Var.Resolve(*gVariableNumber, loop.Name);
    tProgramLine* forLine = loop.ForLine.Resolve(loop.ProgramLineNr);
    c.Epoch = epoch;
    c.Body = forLine ? forLine->NextProgramLine : nullptr;
    c.Writable = item && !(item->Properties & kVarPropConstant) && c.Body && IsFiniteNumber(loop.VarEnd)
                     ? &tcVariableNumberList::ItemCell(*item)
                     : nullptr;
    const tReal end = c.Writable ? std::floor(loop.VarEnd) : 0;
    c.WholeSteps = c.Writable && IsWholeWithin(loop.VarStep, kWholeStepBound) &&
                   end >= -static_cast<tReal>(kWholeLoopBound);
    c.WholeCell = c.WholeSteps ? c.Writable : &tLoopCache::sNeverWhole;
    c.WholeStep = c.WholeSteps ? static_cast<int64_t>(loop.VarStep) : 0;
    c.WholeEnd = !c.WholeSteps ? INT64_MIN
                 : end > static_cast<tReal>(kWholeLoopBound) ? kWholeLoopBound
                                                             : static_cast<int64_t>(end);
}

// NEXT of a compiled line: the loop body's first line for another pass in
// the usual case, else null for the executor's successor. The reading way
// takes NextLoopStep alone, so that both ways compared give the short
// cut's results against the general way's. The usual step first: the
// variable and the FOR line still resolved, a variable that is not a
// constant, a sum that stays finite and within the end, and a line to go
// on with. Nothing changes before all of that is known; anything else
// takes the general way.
[[gnu::always_inline]] inline tProgramLine* StepLoop(tcStatement& ex, const tProgramLine& line) {
    if (!ex.fStackFor.Empty()) [[likely]] {
        tStackForItem& loop = ex.fStackFor.Last();
        tLoopCache& c = LoopCacheOf(loop);
        const uint64_t epoch = tcVariableList::sAnyGeneration + gProgram->fEdits;
        if (c.Epoch != epoch) [[unlikely]]
            ResolveLoop(c, loop, epoch);
        // The variable holds a whole number and the loop steps in whole
        // numbers: the sum and the comparison in integers (the extended sum
        // of two whole numbers within 2^63 is exact), the cell written as
        // the integer. A loop of other steps, or without a place to write
        // (its WholeCell then never whole), has an end below every sum.
        if (tNumberCell* cell = c.WholeCell; cell->IsWhole) [[likely]] {
            int64_t n;
            if (!__builtin_add_overflow(cell->Whole, c.WholeStep, &n) && n <= c.WholeEnd) [[likely]] {
                cell->SetWhole(n);
                return Stored(c.Body);
            }
        }
        if (tNumberCell* cell = c.Writable) {
            const tReal v = cell->Value() + loop.VarStep;
            // The end is finite (ResolveLoop), so a sum within it and above
            // the lowest double is finite: two comparisons with no 80-bit
            // constant. A finite sum below that takes the general way.
            if (v <= loop.VarEnd && v >= static_cast<tReal>(-DBL_MAX)) {
                int64_t whole;
                if (c.WholeSteps && WholeOfBits(&v, whole)) cell->SetWhole(whole);
                else cell->SetReal(v);
                return Stored(c.Body);
            }
        }
    }
    ex.fRunLineNr = line.ProgramLineNr;
    ex.NextLoopStep();
    return nullptr;
}

// One statement's step of a compiled line: Then goes on with the line's
// next statement (after THEN); Placed ends the line with the successor the
// step placed in the run (`next`: a stored line, or null for the
// executor's), AsExecutor ends it with the executor's successor (the line
// after, unless a statement the reading way chose another).
enum class tStep : uint8_t { Then, Placed, AsExecutor };
constexpr tStep kThen = tStep::Then;
constexpr tStep kAsExecutor = tStep::AsExecutor;
struct tLineRun {
    tProgramLine& line;
    tcStatement& ex;
    tLineCode& code;
    mutable tProgramLine* next = nullptr;
    // Names the line as the running one (tcStatement::fRunLineNr), which
    // reports read: every way of a step that may report or run the
    // executor's routines names it first. The usual ways of the leading
    // kinds (below) report nothing and leave it to the run loop.
    void NameLine() const { ex.fRunLineNr = line.ProgramLineNr; }
    tStep GoTo(tProgramLine* to) const {
        next = to;
        return tStep::Placed;
    }
    // The statements that touch no line go on to the next line (none after
    // the last line: the executor's line after is none too).
    tStep Advance() const { return GoTo(line.NextProgramLine); }
    // A target found since lines were last freed is stored (a missing one
    // holds no generation).
    tStep Jump(tLineSlot& target) const {
        if (target.Ref.Known()) [[likely]]
            return GoTo(Stored(target.Ref.Line));
        return GoTo(JumpToSlot(ex, target, line.ProgramLineNr));
    }
};

#define PELKO_STEP(name) [[gnu::always_inline]] inline tStep Step##name([[maybe_unused]] const tLineRun& r, [[maybe_unused]] const tStmt& st)
PELKO_STEP(Reading) {
    if (&st == r.code.Stmts()) {
        ScannerAt(r.line, 1);
        r.ex.ExecuteLine();
    } else {
        ScannerAt(r.line, st.Pos);
        r.ex.Execute_Statement();
    }
    return kAsExecutor;
}
PELKO_STEP(Nop) { return r.Advance(); }
PELKO_STEP(Let) { return RunLet(r.line, st), r.Advance(); }
PELKO_STEP(LetNumber) {
    // The usual case inline: a value and a variable that holds it, a whole
    // value (or else a fraction V / 2^s) made and stored in integers, the
    // extended way after tries that were not. Anything else (a fault, a
    // variable still to be made, a constant) goes the general way, which
    // evaluates again.
    tNumberCell* to = st.To;
    if (to) [[likely]] {
        const tNode& root = *st.Root;
        if (root.WholeSkip == 0) [[likely]] {
            const tWhole w = root.WholeFn(root);
            if (!TakeTreeFault() && w.Ok) [[likely]] {
                CountWholeRoot();
                to->SetWhole(w.V);
                return r.Advance();
            }
            if (!w.Ok) WholeFailed(root);
            if (StoreFraction(root, *to)) return r.Advance();
        } else if (root.WholeSkip == kNever) {
            // Never whole, and then never a fraction either (TryFraction).
        } else if (root.FracSkip == 0) {
            // The integer way failed lately and the fraction way is tried
            // at every evaluation: it makes whole values too, so the
            // integer tries wait while it works, and a failure of it
            // takes the usual way again (FractionFailed).
            if (MakeFraction(root, *to)) return r.Advance();
        } else {
            --root.WholeSkip;  // as TryWhole counts its skips
            if (StoreFraction(root, *to)) return r.Advance();
        }
        tReal value;
        if (RunTree(*st.E, value)) [[likely]] {
            to->SetReal(value);
            return r.Advance();
        }
    }
    return r.NameLine(), StepLet(r, st);
}
PELKO_STEP(If) {
    const tExpr& e = *st.E;
    if (e.Test) {  // a comparison: its test decides, no 1 or 0 made
        const bool holds = e.Test(*e.RootNode);
        if (!TakeTreeFault()) return holds ? kThen : r.Advance();
    }
    tReal cond;
    if (!NumberValue(r.code, r.line, st.Expr[0], cond)) return kAsExecutor;
    return cond == 1 ? kThen : r.Advance();
}
PELKO_STEP(IfGoto) {
    // The comparison decides, then the jump follows at once; a fault goes
    // the general If's way.
    const bool holds = st.Test(*st.Root);
    if (!TakeTreeFault()) [[likely]]
        return holds ? r.Jump(st.Slot) : r.Advance();
    return r.NameLine(), StepIf(r, st);
}
PELKO_STEP(Goto) { return r.Jump(st.Slot); }
PELKO_STEP(Gosub) {
    tLineSlot& target = st.Slot;
    if (target.Ref.Known() && CallStored(r.ex)) [[likely]]
        return r.GoTo(Stored(target.Ref.Line));
    r.ex.GosubTo(target.Nr, target.Ref.Resolve(target.Nr));
    return kAsExecutor;
}
PELKO_STEP(Return) {
    if (tProgramLine* next = ReturnStored(r.ex)) [[likely]]
        return r.GoTo(next);
    r.ex.ReturnFromGosub();
    return kAsExecutor;
}
PELKO_STEP(For) { return RunFor(r.ex, r.code, r.line, st), kAsExecutor; }
PELKO_STEP(Next) { return r.GoTo(StepLoop(r.ex, r.line)); }
PELKO_STEP(Print) { return RunPrint(r.ex, r.code, r.line, st), kAsExecutor; }
PELKO_STEP(End) { return r.ex.Do_Stmt_End(), kAsExecutor; }
PELKO_STEP(Stop) { return r.ex.Do_Stmt_Stop(), kAsExecutor; }
PELKO_STEP(On) { return r.GoTo(RunOn(r.ex, r.code, r.line, st)); }
#undef PELKO_STEP

}  // namespace

tProgramLine* RunCompiledLine(tProgramLine& line, tcStatement& executor) {
    if (line.CodeGeneration != tcVariableList::sAnyGeneration) [[unlikely]]
        PrepareLine(line);
    const tLineRun run{line, executor, static_cast<tLineCode&>(*line.Code)};
    // The kinds that start most lines are told apart by tests before the
    // table of all kinds: a test the processor predicts from the line
    // before costs less than the table's jump, whose target changes from
    // line to line. Their usual ways name no running line; the line is
    // named when it ends without a stored line to go on with (the last
    // line: it is still stored then). The first statement is found again
    // from the form wherever it is used (one addition), so that nothing of
    // it is kept across the step.
    std::size_t at = 0;
#define PELKO_LEADING_KIND(name)                                     \
    if (run.code.Stmts()->Kind == tStmtKind::name) {                 \
        const tStep step = Step##name(run, *run.code.Stmts());       \
        if (step == tStep::Placed) {                                 \
            if (run.next) [[likely]]                                 \
                return run.next;                                     \
            return run.NameLine(), nullptr;                          \
        }                                                            \
        if (step == tStep::AsExecutor) return nullptr;               \
        at = 1;                                                      \
        goto rest;                                                   \
    }
    PELKO_LEADING_KIND(IfGoto)
    PELKO_LEADING_KIND(LetNumber)
    PELKO_LEADING_KIND(Next)
    PELKO_LEADING_KIND(Goto)
#undef PELKO_LEADING_KIND
rest:
    run.NameLine();
    for (const tStmt* st = run.code.Stmts() + at;; ++st) {
        // Each kind's step decides on its own, so that a step that always
        // hands back a line returns it at once.
        switch (st->Kind) {
#define PELKO_STATEMENT_CASE(name, leads)                                      \
    case tStmtKind::name: {                                                    \
        const tStep step = Step##name(run, *st);                               \
        if (step != tStep::Then) return step == tStep::Placed ? run.next : nullptr; \
        continue;                                                              \
    }
            PELKO_STATEMENT_KINDS(PELKO_STATEMENT_CASE)
#undef PELKO_STATEMENT_CASE
        }
        __builtin_unreachable();
    }
}
