// Runs compiled lines: each statement of a line through the executor's own
// routines, its expressions through their trees (compile/nodes.h). Whatever
// is not the plain case is handed to the reading interpreter at the text
// of the expression or statement, before anything of it has had an
// effect, so that it reports exactly as it always does.
#include "platform/real.h"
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

// The value of an expression: compiled, or where that meets a fault, by the
// reading parser from the expression's text. Null after a report that
// leaves no value. The compiled value is held in one static entry, which
// the caller uses before the next expression runs.
const tStackValue* Value(const tLineCode& code, const tProgramLine& line, uint16_t index) {
    static tStackValue result;
    const tExpr& e = code.Exprs[index];
    result.Typ = e.Typ;
    if (e.Typ == tVT_String ? RunStringTree(e) && (SetBStr80(result.BStr, gTreeString.view()), true)
                            : RunTree(e, result.Int))
        return &result;
    return ReadValue(line, e.Pos);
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

// A jump whose target must be looked up; reports a missing line.
[[gnu::noinline]] void JumpToSlot(tcStatement& executor, tLineSlot& target) {
    if (tProgramLine* to = target.Ref.Resolve(target.Nr)) gProgram->MoveStored(to);
    else executor.JumpTo(target.Nr);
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

void RunPrint(tcStatement& ex, tLineCode& code, const tProgramLine& line, const tStmt& st) {
    bool failed = false;
    for (uint16_t i = 0; i < st.ListCount && !failed; ++i) {
        const tStackValue* v = Value(code, line, code.List[st.ListFirst + i]);
        failed = !v;
        if (v) ex.Do_Stmt_Print_Stack(*v);
    }
    ex.EndPrintRow(failed);
}

// FOR: the plain case opens the loop here; a start above the end, a
// negative step, a constant, a full loop stack or a fault in an expression
// go to the reading handler.
void RunFor(tcStatement& ex, tLineCode& code, const tProgramLine& line, const tStmt& st) {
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

// ON: the plain case (a selector within the list, no 0 before it) jumps
// here; anything else goes to the reading handler.
void RunOn(tcStatement& ex, tLineCode& code, const tProgramLine& line, const tStmt& st) {
    int32_t k;
    if (int64_t w; WholeOf(*st.V->Number, w) && w >= 1 && w <= st.ListCount) {
        k = static_cast<int32_t>(w);
    } else if (!RoundToInt32(NumberOf(*st.V), k) || k < 1 || k > st.ListCount) {
        return ReadStatement(ex, line, st.Pos, &tcStatement::Do_Stmt_On);
    }
    // The list was read up to its first 0, so only its last entry can be
    // 0: the k-th entry is the only one to check.
    tLineSlot& target = code.Lines[code.List[st.ListFirst + static_cast<uint32_t>(k - 1)]];
    if (target.Nr == 0) return ReadStatement(ex, line, st.Pos, &tcStatement::Do_Stmt_On);
    tProgramLine* to = target.Ref.Resolve(target.Nr);
    if (st.Gosub) {
        if (to && ex.CallStored(to)) [[likely]] {
            ex.fCurStatement = stmt_gosub;  // the caller asks whether the line jumped
            return;
        }
        return ex.GosubTo(target.Nr, to);
    }
    ex.fCurStatement = stmt_goto;
    if (to) [[likely]]
        return gProgram->MoveStored(to);
    ex.JumpTo(target.Nr);  // reports the missing line
}

}  // namespace

bool RunCompiledLine(tProgramLine& line, tcStatement& executor) {
    if (line.CodeGeneration != tcVariableList::sAnyGeneration) [[unlikely]]
        PrepareLine(line);
    auto& code = static_cast<tLineCode&>(*line.Code);
    // A statement that may or may not jump says so in the executor's kind
    // of statement, as on the reading way; the others are known here.
    auto placed = [&executor] { return PlacedCursor(executor.fCurStatement); };
    // The statements that touch no line go on to the next line themselves.
    auto advance = [&line] {
        gProgram->MoveStored(line.NextProgramLine);
        return true;
    };
    // A target found since lines were last freed is stored (a missing one
    // holds no generation).
    auto jump = [&executor](tLineSlot& target) {
        if (target.Ref.Known()) [[likely]]
            gProgram->JumpStored(target.Ref.Line);
        else
            JumpToSlot(executor, target);
        return true;
    };
    for (const tStmt* st = code.Stmts.data();; ++st) {
        switch (st->Kind) {
            case tStmtKind::Reading:
                executor.fCurStatement = stmt_unknown;
                if (st == code.Stmts.data()) {
                    ScannerAt(line, 1);
                    executor.ExecuteLine();
                } else {
                    ScannerAt(line, st->Pos);
                    executor.Execute_Statement();
                }
                return placed();
            case tStmtKind::Nop: return advance();
            case tStmtKind::LetNumber: {
                // The usual case inline: a value and a variable that holds
                // it. Anything else (a fault, a variable still to be made, a
                // constant) goes the general way, which evaluates again.
                // A whole value is made and stored in integers; the extended
                // way after a try that was not whole.
                tNumberCell* to = st->V->Writable;
                if (to) [[likely]] {
                    const tNode& root = *st->E->RootNode;
                    if (TryWhole(root)) [[likely]] {
                        gTreeFault = false;
                        const tWhole w = root.WholeFn(root);
                        if (w.Ok && !gTreeFault) [[likely]] {
                            CountWholeRoot();
                            to->SetWhole(w.V);
                            return advance();
                        }
                        if (!w.Ok) root.WholeSkip = kWholeRetry;
                    }
                    tReal value;
                    if (RunTree(*st->E, value)) [[likely]] {
                        to->SetReal(value);
                        return advance();
                    }
                }
                [[fallthrough]];
            }
            case tStmtKind::Let: return RunLet(line, *st), advance();
            case tStmtKind::IfGoto: {
                // The comparison decides, then the jump follows at once; a
                // fault goes the general If's way.
                const tExpr& e = *st->E;
                gTreeFault = false;
                const bool holds = e.Test(*e.RootNode);
                if (!gTreeFault) [[likely]] {
                    if (!holds) return advance();
                    return jump(*st->L);
                }
                [[fallthrough]];
            }
            case tStmtKind::If: {
                const tExpr& e = *st->E;
                if (e.Test) {  // a comparison: its test decides, no 1 or 0 made
                    gTreeFault = false;
                    const bool holds = e.Test(*e.RootNode);
                    if (!gTreeFault) {
                        if (!holds) return advance();
                        continue;
                    }
                }
                tReal cond;
                if (!NumberValue(code, line, st->Expr[0], cond)) return false;
                if (cond != 1) return advance();
                continue;  // the THEN statement
            }
            case tStmtKind::Goto: return jump(*st->L);
            case tStmtKind::Gosub: {
                tLineSlot& target = *st->L;
                if (target.Ref.Known() && executor.CallStored(target.Ref.Line))
                    [[likely]] return true;
                executor.fCurStatement = stmt_unknown;
                executor.GosubTo(target.Nr, target.Ref.Resolve(target.Nr));
                return placed();
            }
            case tStmtKind::Return:
                if (executor.ReturnStored()) [[likely]]
                    return true;
                executor.fCurStatement = stmt_unknown;
                executor.ReturnFromGosub(true);
                return placed();
            case tStmtKind::For: return RunFor(executor, code, line, *st), false;
            case tStmtKind::Next: return executor.NextLoop();
            case tStmtKind::Print: return RunPrint(executor, code, line, *st), false;
            case tStmtKind::End: return executor.Do_Stmt_End(), false;
            case tStmtKind::Stop: return executor.Do_Stmt_Stop(), false;
            case tStmtKind::On:
                executor.fCurStatement = stmt_unknown;
                RunOn(executor, code, line, *st);
                return placed();
        }
        __builtin_unreachable();
    }
}
