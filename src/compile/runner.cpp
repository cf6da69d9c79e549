// Runs compiled lines: expressions on two local stacks through the shared
// operations, statements through the executor's own routines. Whatever is
// not the plain case is handed to the reading interpreter at the text of
// the expression or statement, before anything of it has had an effect,
// so that it reports exactly as it always does.
#include "platform/real.h"
#include <cstring>

#include "compile/linecode.h"
#include "diagnostics/func.h"
#include "expression/operations.h"
#include "expression/parser.h"
#include "platform/numconv.h"
#include "platform/screen.h"
#include "statement/statement.h"

namespace {

// The stacks of compiled expressions, used from entry 1 on (entry 0 stands
// below the first value, so that the top can start there). Only one
// expression is evaluated at a time (the channel runs its lines under the
// interpreter lock).
tReal sNumbers[kValueStackSize + 2];
tBasicString80 sStrings[kValueStackSize + 2];

[[gnu::always_inline]] inline tcVariableList::tVariableItem* ResolveVar(tVarSlot& v) {
    tcVariableList& store = v.Typ == tVT_String ? static_cast<tcVariableList&>(*gVariableString) : *gVariableNumber;
    return v.Ref.Resolve(store, v.Name);
}

// The value of a number variable (0 while it does not exist).
[[gnu::always_inline]] inline tReal NumberOf(tVarSlot& v) {
    const tcVariableList::tVariableItem* item = v.Ref.Resolve(*gVariableNumber, v.Name);
    return item ? tcVariableNumberList::ItemValue(*item) : 0;
}

// The functions of number tree nodes. An operand is a node (its function is
// called), a variable (read here) or a literal; each combination is its own
// function, so that nothing is decided at run time but the node to call.
template <tOperandForm F>
[[gnu::always_inline]] inline tReal LeftOf(const tNumNode& n, tEvalState& state) {
    if constexpr (F == form_Node) return n.L->Fn(*n.L, state);
    else return NumberOf(*n.LVar);
}
template <tOperandForm F>
[[gnu::always_inline]] inline tReal RightOf(const tNumNode& n, tEvalState& state) {
    if constexpr (F == form_Node) return n.R->Fn(*n.R, state);
    else if constexpr (F == form_Var) return NumberOf(*n.RVar);
    else if constexpr (F == form_ConstD) return n.NumD;
    else return n.Num;
}
// A fault: the value is not used (the reading path evaluates the text).
inline tReal Fault(tEvalState& state) {
    state.Fault = true;
    return 0;
}

template <uint8_t Op, tOperandForm LF, tOperandForm RF>
tReal OperatorNode(const tNumNode& n, tEvalState& state) {
    const tReal left = LeftOf<LF>(n, state);
    const tReal right = RightOf<RF>(n, state);
    std::string_view detail;
    tReal r;
    if (NumberOperation(Op, left, right, r, detail) != no_Error) return Fault(state);
    return r;
}
template <tOperandForm LF, tOperandForm RF>
tReal IntegerNode(const tNumNode& n, tEvalState& state) {
    const tReal left = LeftOf<LF>(n, state);
    const tReal right = RightOf<RF>(n, state);
    std::string_view detail;
    tReal r;
    if (IntegerOperation(n.Sub, left, right, r, detail) != no_Error) return Fault(state);
    return r;
}
template <tOperandForm LF, tOperandForm RF>
tReal RelationNode(const tNumNode& n, tEvalState& state) {
    const tReal left = LeftOf<LF>(n, state);
    const tReal right = RightOf<RF>(n, state);
    return RelationHolds(n.Sub, left, right) ? 1 : 0;
}
tReal ConstNode(const tNumNode& n, tEvalState&) { return n.Num; }
tReal ConstDNode(const tNumNode& n, tEvalState&) { return n.NumD; }
tReal VarNode(const tNumNode& n, tEvalState&) { return NumberOf(*n.LVar); }
tReal NegNode(const tNumNode& n, tEvalState& state) { return -n.L->Fn(*n.L, state); }
tReal MathNode(const tNumNode& n, tEvalState& state) {
    tReal r;
    if (MathFunction(n.Sub, n.L->Fn(*n.L, state), r) != no_Error) return Fault(state);
    return r;
}

// The node functions of one operator for every pair of operand forms.
template <template <tOperandForm, tOperandForm> class Node>
struct tFormTable {
    tNumFn Fn[2][4] = {{Node<form_Node, form_Node>::Fn, Node<form_Node, form_Var>::Fn, Node<form_Node, form_Const>::Fn,
                        Node<form_Node, form_ConstD>::Fn},
                       {Node<form_Var, form_Node>::Fn, Node<form_Var, form_Var>::Fn, Node<form_Var, form_Const>::Fn,
                        Node<form_Var, form_ConstD>::Fn}};
};
template <uint8_t Op>
struct tOperatorOf {
    template <tOperandForm LF, tOperandForm RF>
    struct Node {
        static constexpr tNumFn Fn = &OperatorNode<Op, LF, RF>;
    };
};
template <tOperandForm LF, tOperandForm RF>
struct tIntegerOf {
    static constexpr tNumFn Fn = &IntegerNode<LF, RF>;
};
template <tOperandForm LF, tOperandForm RF>
struct tRelationOf {
    static constexpr tNumFn Fn = &RelationNode<LF, RF>;
};

// left = left op right; false on a fault. Each operator is its own case so
// that the shared operation is inlined for it alone.
template <uint8_t Op>
[[gnu::always_inline]] inline bool Apply(tReal& left, tReal right) {
    std::string_view detail;
    tReal r;
    if (NumberOperation(Op, left, right, r, detail) != no_Error) return false;
    left = r;
    return true;
}

// mod, and, or and xor, told apart by the operator byte.
[[gnu::always_inline]] inline bool ApplyInteger(uint8_t op, tReal& left, tReal right) {
    std::string_view detail;
    return IntegerOperation(op, left, right, left, detail) == no_Error;
}

// A comparison's 1 or 0 in place of the left operand (never a fault).
[[gnu::always_inline]] inline bool ApplyRelation(uint8_t op, tReal& left, tReal right) {
    left = RelationHolds(op, left, right) ? 1 : 0;
    return true;
}

// The three forms of a two-operand number operation in the evaluator below.
// The top number is held in `top`, the numbers under it at below[-1],
// below[-2], ...; a push spills the old top (the first push spills a value
// that is never read).
#define PELKO_BINARY_CASES(NAME, APPLY)                                         \
    case tOp::NAME: {                                                           \
        tReal left = *--below;                                            \
        if (!APPLY(left, top)) return false;                                    \
        top = left;                                                             \
        break;                                                                  \
    }                                                                           \
    case tOp::NAME##C:                                                          \
        if (!APPLY(top, op->Num)) return false;                                 \
        break;                                                                  \
    case tOp::NAME##V:                                                          \
        if (!APPLY(top, NumberOf(code.Vars[op->Arg]))) return false;            \
        break;
#define PELKO_INTEGER(left, right) ApplyInteger(op->Sub, left, right)
#define PELKO_RELATION(left, right) ApplyRelation(op->Sub, left, right)
// Evaluates an expression; false when it meets anything that the reading
// path must see (a fault to report). Its value is sNumbers[1] or sStrings[1].
[[gnu::noinline]] bool RunAnyExpr(tLineCode& code, const tExpr& e) {
    tReal top = 0;
    tReal* below = sNumbers;
    tBasicString80* s = sStrings;  // the top string
    const tOpCode* op = code.Ops.data() + e.First;
    const tOpCode* const end = op + e.Count;
    for (; op != end; ++op) {
        switch (op->Op) {
            case tOp::NumConst:
                *below++ = top;
                top = op->Num;
                break;
            case tOp::NumVar:
                *below++ = top;
                top = NumberOf(code.Vars[op->Arg]);
                break;
            case tOp::Neg: top = -top; break;
            PELKO_BINARY_CASES(Add, Apply<'+'>)
            PELKO_BINARY_CASES(Sub, Apply<'-'>)
            PELKO_BINARY_CASES(Mul, Apply<'*'>)
            PELKO_BINARY_CASES(Div, Apply<'/'>)
            PELKO_BINARY_CASES(Int, PELKO_INTEGER)
            PELKO_BINARY_CASES(Rel, PELKO_RELATION)
            case tOp::Math:
                if (MathFunction(op->Sub, top, top) != no_Error) return false;
                break;
            case tOp::StrConst: SetBStr80(*++s, code.Strings[op->Arg]); break;
            case tOp::StrVar: {
                const tcVariableList::tVariableItem* item = ResolveVar(code.Vars[op->Arg]);
                SetBStr80(*++s, item ? gVariableString->ItemValue(*item) : std::string_view());
                break;
            }
            case tOp::Cat: {
                tBasicString80& left = s[-1];
                if (left.Len + s->Len > kMaxBasicString) return false;
                if (s->Len) std::memcpy(left.Str + left.Len, s->Str, s->Len);
                left.Len += s->Len;
                --s;
                break;
            }
            case tOp::Len:
                *below++ = top;
                top = s->Len;
                --s;
                break;
            case tOp::Asc:
                if (s->Len == 0) return false;
                *below++ = top;
                top = static_cast<uint8_t>(s->Str[0]);
                --s;
                break;
            case tOp::Chr: {
                int32_t c;
                if (!RoundToInt32(top, c) || c < 0 || c > 255) return false;
                top = *--below;
                const char ch = static_cast<char>(c);
                SetBStr80(*++s, std::string_view(&ch, 1));
                break;
            }
            case tOp::WholeText: {
                int32_t v;
                if (!RoundToInt32(top, v)) return false;
                top = *--below;
                char buf[16];
                SetBStr80(*++s, WholeNumberText(op->Sub, v, buf));
                break;
            }
            case tOp::Part: {
                tReal first, count;
                if (op->Sub == fn::Mid) {
                    count = top;
                    first = *--below;
                } else {
                    first = count = top;
                }
                top = *--below;
                std::string_view part, detail;
                if (SubString(op->Sub, s->view(), first, count, part, detail) != no_Error) return false;
                SetBStr80(*s, part);
                break;
            }
            case tOp::Pos: {
                int32_t k;
                if (!RoundToInt32(top, k)) return false;
                top = PosOccurrence(s[-1].view(), s->view(), k);
                s -= 2;
                break;
            }
        }
    }
    if (e.Typ == tVT_Number) sNumbers[1] = top;
    return true;
}

#undef PELKO_RELATION
#undef PELKO_INTEGER
#undef PELKO_BINARY_CASES

// A number expression's tree; false after a fault.
[[gnu::always_inline]] inline bool RunTree(const tExpr& e, tReal& result) {
    tEvalState state;
    result = e.RootNode->Fn(*e.RootNode, state);
    return !state.Fault;
}

bool RunExpr(tLineCode& code, const tExpr& e) {
    return e.NumbersOnly ? RunTree(e, sNumbers[1]) : RunAnyExpr(code, e);
}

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
// leaves no value.
const tStackValue* Value(tLineCode& code, const tProgramLine& line, uint16_t index) {
    static tStackValue result;
    const tExpr& e = code.Exprs[index];
    if (RunExpr(code, e)) {
        result.Typ = e.Typ;
        if (e.Typ == tVT_String)
            SetBStr80(result.BStr, sStrings[1].view());
        else
            result.Int = sNumbers[1];
        return &result;
    }
    return ReadValue(line, e.Pos);
}

// A number expression's value; false after a report.
[[gnu::always_inline]] inline bool NumberValue(tLineCode& code, const tProgramLine& line, uint16_t index,
                                               tReal& out) {
    const tExpr& e = code.Exprs[index];
    if (e.NumbersOnly) {
        if (RunTree(e, out)) return true;
    } else if (RunAnyExpr(code, e)) {
        out = sNumbers[1];
        return true;
    }
    const tStackValue* v = ReadValue(line, e.Pos);
    if (!v) return false;
    out = v->Int;
    return true;
}

// Hands a statement to its reading handler, which reads it again from the
// text after its keyword and reports what the compiled form stopped at.
void ReadStatement(const tProgramLine& line, uint32_t pos, void (tcStatement::*handler)()) {
    ScannerAt(line, pos);
    (gStatement->*handler)();
}

void RunLet(tLineCode& code, const tProgramLine& line, const tStmt& st) {
    tVarSlot& var = code.Vars[st.Var];
    tcVariableList::tVariableItem* item = ResolveVar(var);
    if (var.Typ == tVT_Number) {
        tReal value;
        if (!NumberValue(code, line, st.Expr[0], value)) return;
        const tErrorCode err =
            item ? tcVariableNumberList::SetItemValue(*item, value) : gVariableNumber->SetValue(var.Name, st.Prop, value);
        if (err != no_Error) PrintError(err, var.Name);
        return;
    }
    // A string: stored straight from the evaluator's stack, or from the
    // reading parser's value after a fault.
    const tExpr& e = code.Exprs[st.Expr[0]];
    std::string_view text;
    if (RunAnyExpr(code, e)) {
        text = sStrings[1].view();
    } else {
        const tStackValue* v = ReadValue(line, e.Pos);
        if (!v) return;
        text = v->BStr.view();
    }
    const tErrorCode err =
        item ? gVariableString->SetItemValue(*item, text) : gVariableString->SetValue(var.Name, st.Prop, text);
    if (err != no_Error) PrintError(err, var.Name);
}

void RunPrint(tLineCode& code, const tProgramLine& line, const tStmt& st) {
    for (uint16_t i = 0; i < st.ListCount; ++i) {
        const tStackValue* v = Value(code, line, code.List[st.ListFirst + i]);
        if (!v) break;
        gStatement->Do_Stmt_Print_Stack(*v);
    }
    gScreen->NextLine();
}

// FOR: the plain case opens the loop here; a start above the end, a
// negative step, a constant, a full loop stack or a fault in an expression
// go to the reading handler.
void RunFor(tLineCode& code, const tProgramLine& line, const tStmt& st) {
    tStackForItem item;
    tReal step = 1;
    tVarSlot& var = code.Vars[st.Var];
    if (!RunExpr(code, code.Exprs[st.Expr[0]])) return ReadStatement(line, st.Pos, &tcStatement::Do_Stmt_For);
    item.VarStart = sNumbers[1];
    if (!RunExpr(code, code.Exprs[st.Expr[1]]) || item.VarStart > sNumbers[1])
        return ReadStatement(line, st.Pos, &tcStatement::Do_Stmt_For);
    item.VarEnd = sNumbers[1];
    if (st.HasStep) {
        if (!RunExpr(code, code.Exprs[st.Expr[2]]) || sNumbers[1] < 0)
            return ReadStatement(line, st.Pos, &tcStatement::Do_Stmt_For);
        step = sNumbers[1];
    }
    item.VarStep = step;
    const tcVariableList::tVariableItem* found = ResolveVar(var);
    if ((found && (found->Properties & kVarPropConstant)) || !gStatement->CanOpenLoop(var.Name))
        return ReadStatement(line, st.Pos, &tcStatement::Do_Stmt_For);
    item.ProgramLineNr = gProgram->fCurProgramLine.ProgramLineNr;
    item.ForLine = {gProgram->fCurStored, gProgram->fLineGeneration};
    item.Name = var.Name;
    gStatement->OpenLoop(item);
}

// ON: the plain case (a selector within the list, no 0 before it) jumps
// here; anything else goes to the reading handler.
void RunOn(tLineCode& code, const tProgramLine& line, const tStmt& st) {
    const tcVariableList::tVariableItem* item = ResolveVar(code.Vars[st.Var]);
    int32_t k;
    if (!RoundToInt32(item ? tcVariableNumberList::ItemValue(*item) : 0, k) || k < 1 || k > st.ListCount)
        return ReadStatement(line, st.Pos, &tcStatement::Do_Stmt_On);
    for (int32_t i = 0; i < k; ++i)
        if (code.Lines[code.List[st.ListFirst + static_cast<uint32_t>(i)]].Nr == 0)
            return ReadStatement(line, st.Pos, &tcStatement::Do_Stmt_On);
    tLineSlot& target = code.Lines[code.List[st.ListFirst + static_cast<uint32_t>(k - 1)]];
    tProgramLine* to = target.Ref.Resolve(target.Nr);
    if (st.Gosub) return gStatement->GosubTo(target.Nr, to);
    gStatement->fCurStatement = stmt_goto;
    gStatement->JumpTo(target.Nr, to);
}

}  // namespace

tNumFn NumberNodeFunction(tOp op, tOperandForm left, tOperandForm right) {
    static const tFormTable<tOperatorOf<'+'>::Node> kAdd;
    static const tFormTable<tOperatorOf<'-'>::Node> kSub;
    static const tFormTable<tOperatorOf<'*'>::Node> kMul;
    static const tFormTable<tOperatorOf<'/'>::Node> kDiv;
    static const tFormTable<tIntegerOf> kInt;
    static const tFormTable<tRelationOf> kRel;
    const int l = left == form_Var ? 1 : 0;
    switch (op) {
        case tOp::NumConst: return left == form_ConstD ? ConstDNode : ConstNode;
        case tOp::NumVar: return VarNode;
        case tOp::Neg: return NegNode;
        case tOp::Math: return MathNode;
        case tOp::Add: return kAdd.Fn[l][right];
        case tOp::Sub: return kSub.Fn[l][right];
        case tOp::Mul: return kMul.Fn[l][right];
        case tOp::Div: return kDiv.Fn[l][right];
        case tOp::Int: return kInt.Fn[l][right];
        default: return kRel.Fn[l][right];
    }
}

void RunCompiledLine(tProgramLine& line, tcStatement& executor) {
    gError = false;
    if (!line.Code) line.Code = CompileLine(line);
    auto& code = static_cast<tLineCode&>(*line.Code);
    for (std::size_t i = 0;; ++i) {
        const tStmt& st = code.Stmts[i];
        executor.fCurStatement = stmt_unknown;
        switch (st.Kind) {
            case tStmtKind::Reading:
                if (i == 0) {
                    ScannerAt(line, 1);
                    executor.ExecuteLine();
                } else {
                    ScannerAt(line, st.Pos);
                    executor.Execute_Statement();
                }
                return;
            case tStmtKind::Nop: return;
            case tStmtKind::Let: return RunLet(code, line, st);
            case tStmtKind::If: {
                executor.fCurStatement = stmt_if;
                tReal cond;
                if (!NumberValue(code, line, st.Expr[0], cond) || cond != 1) return;
                continue;  // the THEN statement
            }
            case tStmtKind::Goto: {
                executor.fCurStatement = stmt_goto;
                tLineSlot& target = code.Lines[st.Line];
                if (tProgramLine* to = target.Ref.Resolve(target.Nr)) return gProgram->GotoLine(to);
                return executor.JumpTo(target.Nr);  // reports the missing line
            }
            case tStmtKind::Gosub: {
                tLineSlot& target = code.Lines[st.Line];
                return executor.GosubTo(target.Nr, target.Ref.Resolve(target.Nr));
            }
            case tStmtKind::Return: return executor.ReturnFromGosub(true);
            case tStmtKind::For: return RunFor(code, line, st);
            case tStmtKind::Next: return executor.NextLoop(true);
            case tStmtKind::Print: return RunPrint(code, line, st);
            case tStmtKind::End: return executor.Do_Stmt_End();
            case tStmtKind::Stop: return executor.Do_Stmt_Stop();
            case tStmtKind::On: return RunOn(code, line, st);
        }
    }
}
