// The line compiler: the builder of compiled lines. The expression reader
// reads a stored line's executed form with this builder as its sink, which
// makes the tree of every expression; anything outside the plain forms it
// knows (a fault the reading path would report, an impure function, a rare
// statement) becomes a statement that the reading interpreter runs, so
// results cannot differ.
#include "platform/real.h"
#include <cstring>
#include <memory>

#include "compile/linecode.h"
#include "expression/operations.h"
#include "expression/reader.h"
#include "platform/numconv.h"
#include "statement/statements.h"
#include "statement/syntax.h"
#include "tokenizer/const.h"

bool gCompileLines = true;

namespace {

// The node operation of a two-operand number operator's byte.
tNodeOp BinaryOp(uint8_t op) {
    switch (op) {
        case '+': return tNodeOp::Add;
        case '-': return tNodeOp::Sub;
        case '*': return tNodeOp::Mul;
        case '/': return tNodeOp::Div;
        case tsc_Mod: return tNodeOp::Mod;
        case tsc_And: return tNodeOp::And;
        case tsc_Or: return tNodeOp::Or;
        case tsc_Xor: return tNodeOp::Xor;
        case '=': return tNodeOp::Eq;
        case '<': return tNodeOp::Lt;
        case '>': return tNodeOp::Gt;
        case tsc_LessEqual: return tNodeOp::Le;
        case tsc_GreaterEqual: return tNodeOp::Ge;
        default: return tNodeOp::Ne;
    }
}

// Whether a double holds the literal exactly.
bool ExactDouble(tReal x) {
    const auto d = static_cast<double>(x);
    return static_cast<tReal>(d) == x;
}

class tCompiler {
public:
    explicit tCompiler(std::string_view text) {
        sc.fPrgm.assign(text);
        sc.fPrgmLen = static_cast<int16_t>(sc.fPrgm.size());
        sc.fLinePos = 1;
    }

    // The whole line: its first statement and, after IF ... THEN, the next.
    void Line() {
        sc.SkipDigits();
        Statement(true);
    }

    // Turns the indices of the nodes' operands into pointers, once the
    // line's nodes, variables and strings are all in place.
    void LinkTrees() {
        for (const tLink& link : fLinks) {
            tNode& n = fCode.Nodes[link.Node];
            if (link.Left == form_Node) n.L = &fCode.Nodes[n.LIndex];
            if (link.Left == form_Var) n.LVar = &fCode.Vars[n.LIndex], n.LNumVar = n.LVar->Typ == tVT_Number;
            if (link.Left == form_Text) n.Text = &fCode.Strings[n.LIndex];
            if (link.Right == form_Node) n.R = &fCode.Nodes[n.RIndex];
            if (link.Right == form_Var) n.RVar = &fCode.Vars[n.RIndex], n.RNumVar = n.RVar->Typ == tVT_Number;
            if (link.Third) n.X = &fCode.Nodes[n.XIndex];
        }
        SettleWholeNodes(fCode.Nodes);
        for (tExpr& e : fCode.Exprs) e.RootNode = &fCode.Nodes[e.Root];
        for (tExpr& e : fCode.Exprs) if (e.Test) e.Test = FuseTest(*e.RootNode, e.Test);
    }

    // The line's form, with the statements in their place after it; its
    // statements point where they lead (kStmtLeads) and take their quick
    // forms: a Let of a number variable, and a comparison that decides a
    // GOTO in one step (the Goto stays after it for the general way).
    tLineCode* Complete() {
        tLineCode* code = tLineCode::Make(std::move(fCode), fCode.Stmts);
        tStmt* stmts = code->Stmts();
        const std::size_t count = code->StmtCount();
        for (std::size_t i = 0; i < count; ++i) {
            tStmt& st = stmts[i];
            const uint8_t leads = kStmtLeads[static_cast<std::size_t>(st.Kind)];
            if (leads & lead_Expr) st.E = &code->Exprs[st.Expr[0]], st.Root = st.E->RootNode, st.Test = st.E->Test;
            if (leads & lead_Var) st.V = &code->Vars[st.Var];
            if (leads & lead_Line) st.Slot = code->Lines[st.Line];
            if (st.Kind == tStmtKind::Let && st.V->Typ == tVT_Number) st.Kind = tStmtKind::LetNumber;
        }
        for (std::size_t i = 0; i + 1 < count; ++i)
            if (stmts[i].Kind == tStmtKind::If && stmts[i].E->Test && stmts[i + 1].Kind == tStmtKind::Goto) {
                stmts[i].Kind = tStmtKind::IfGoto;
                stmts[i].Slot = stmts[i + 1].Slot;
            }
        return code;
    }

    // Everything below is public: the expression reader and the statement
    // syntax call into the builder as their sink.

    tcScanner sc;  // over the executed form: number, blank, tokens
    // The line's parts and statements while they are built.
    struct tBuild : tLineParts {
        std::vector<tStmt> Stmts;
    } fCode;

    // --- the builder: a value the expression being read has produced
    struct tOperand {
        tVariableTyp Typ;
        tOperandForm Form;  // form_Node for every string
        uint16_t Index;     // node or variable
        tReal Num;
    };
    std::vector<tOperand> fStack;
    // The operand forms of every node, for the fix-up.
    struct tLink {
        uint16_t Node;
        tOperandForm Left, Right;
        bool Third;
    };
    std::vector<tLink> fLinks;

    std::vector<tTestFn> fTests;  // of every node: a comparison's test, else null

    uint16_t AddNode(tNode node, tNodeOp op, tOperandForm left, tOperandForm right, bool third = false) {
        fTests.push_back(SetNodeFunction(node, op, left, right));
        const auto index = static_cast<uint16_t>(fCode.Nodes.size());
        fCode.Nodes.push_back(node);
        fLinks.push_back({index, left, right, third});
        return index;
    }
    // The operand as a node of its own (a leaf for a variable or literal).
    uint16_t AsNode(const tOperand& x) {
        if (x.Form == form_Node) return x.Index;
        tNode leaf;
        leaf.LIndex = x.Index;
        leaf.Num = x.Num;
        leaf.NumD = static_cast<double>(x.Num);
        if (x.Form == form_Var) return AddNode(leaf, tNodeOp::NumVar, form_Var, form_None);
        return AddNode(leaf, tNodeOp::NumConst, ExactDouble(x.Num) ? form_ConstD : form_Const, form_None);
    }
    tOperand Pop() {
        const tOperand x = fStack.back();
        fStack.pop_back();
        return x;
    }
    void PushNode(tVariableTyp typ, uint16_t node) { fStack.push_back({typ, form_Node, node, 0}); }
    // A node of op over the nodes of the top `count` operands (L, R, X in
    // their order), which it replaces.
    void Replace(tNodeOp op, tVariableTyp typ, int count, uint8_t sub = 0) {
        tNode node;
        node.Sub = sub;
        const std::size_t first = fStack.size() - static_cast<std::size_t>(count);
        node.LIndex = AsNode(fStack[first]);
        if (count > 1) node.RIndex = AsNode(fStack[first + 1]);
        if (count > 2) node.XIndex = AsNode(fStack[first + 2]);
        fStack.resize(first);
        PushNode(typ, AddNode(node, op, form_Node, count > 1 ? form_Node : form_None, count > 2));
    }
    // A two-operand number operator on the top two operands; a literal or a
    // variable on the right is folded into its node.
    bool Binary(uint8_t op) {
        tOperand right = Pop();
        tOperand left = Pop();
        if (left.Typ != tVT_Number || right.Typ != tVT_Number) return false;
        if (left.Form == form_Const) left = {tVT_Number, form_Node, AsNode(left), 0};
        tNode node;
        const tNodeOp nodeOp = BinaryOp(op);
        const bool integer = nodeOp == tNodeOp::Mod || nodeOp == tNodeOp::And || nodeOp == tNodeOp::Or ||
                             nodeOp == tNodeOp::Xor;
        // An integer operator's literal is rounded now; one beyond 32 bits
        // stays a leaf, which faults when the node runs.
        if (integer && right.Form == form_Const && !RoundToInt32(right.Num, node.Whole))
            right = {tVT_Number, form_Node, AsNode(right), 0};
        if (right.Form == form_Const && ExactDouble(right.Num)) right.Form = form_ConstD;
        node.LIndex = left.Index;
        node.RIndex = right.Index;
        node.Num = right.Num;
        node.NumD = static_cast<double>(right.Num);
        PushNode(tVT_Number, AddNode(node, nodeOp, left.Form, right.Form));
        return true;
    }

    // --- the reader's sink: every fault and every impure function refuses
    static void Log(const char*) {}
    static void LogFactorStart(char) {}
    static int ExpressionStart() { return 0; }
    static bool ExpressionEnd(int, bool ok) { return ok; }
    static void FunctionStart() {}
    static bool InvalidFactor() { return false; }
    int Mark() const { return static_cast<int>(fStack.size()); }
    // The reading parser's value stack has ten entries; an expression that
    // needs more is left to it, which reports it.
    bool Reserve() const { return fStack.size() < static_cast<std::size_t>(kValueStackSize); }
    tVariableTyp TopType() const { return fStack.back().Typ; }
    static bool Soft(tErrorCode, std::string_view = "") { return false; }
    static bool Refuse(tErrorCode, std::string_view) { return false; }
    static bool Fail(tErrorCode, std::string_view) { return false; }
    static bool Whole(int32_t&) { return true; }  // rounded when the node runs
    void String(std::string_view text) {
        fCode.Strings.emplace_back(text);
        tNode node;
        node.LIndex = static_cast<uint16_t>(fCode.Strings.size() - 1);
        PushNode(tVT_String, AddNode(node, tNodeOp::StrConst, form_Text, form_None));
    }
    bool NumberLiteral() {
        sc.SkipSpaces();
        tReal value;
        if (ScanNumberText(sc.fPrgm.view(), sc.fLinePos, value) != tNumberScan::Ok) return false;
        fStack.push_back({tVT_Number, form_Const, 0, value});
        return true;
    }
    void ReadVariable(std::string_view& name, tVariableTyp& typ) { ReadVariableToken(sc, name, typ); }
    bool Variable(std::string_view name, tVariableTyp typ) {
        const uint16_t slot = VarSlot(name, typ);
        if (typ == tVT_Number) {
            fStack.push_back({tVT_Number, form_Var, slot, 0});
            return true;
        }
        tNode node;
        node.LIndex = slot;
        PushNode(tVT_String, AddNode(node, tNodeOp::StrVar, form_Var, form_None));
        return true;
    }
    bool Sign(char c) {
        tOperand& x = fStack.back();
        if (x.Typ != tVT_Number) return false;
        if (c == '+') return true;
        if (x.Form == form_Const) {
            x.Num = -x.Num;  // exact, as the negation at run time
            return true;
        }
        Replace(tNodeOp::Neg, tVT_Number, 1);
        return true;
    }
    bool Additive(char op) {
        const tVariableTyp right = fStack.back().Typ;
        if (right != fStack[fStack.size() - 2].Typ) return false;
        if (right == tVT_Number) return Binary(static_cast<uint8_t>(op));
        if (op != '+') return false;
        Replace(tNodeOp::Cat, tVT_String, 2);
        return true;
    }
    bool Multiplicative(uint8_t op) { return Binary(op); }
    bool Relation(uint8_t op) { return Binary(op); }
    bool Pos(int, int, int, int32_t) {
        Replace(tNodeOp::Pos, tVT_Number, 3);
        return true;
    }
    bool Len(int) {
        Replace(tNodeOp::Len, tVT_Number, 1);
        return true;
    }
    bool Asc(int) {
        Replace(tNodeOp::Asc, tVT_Number, 1);
        return true;
    }
    bool Chr(int, int32_t) {
        Replace(tNodeOp::Chr, tVT_String, 1);
        return true;
    }
    bool WholeText(int, uint8_t code, int32_t) {
        Replace(tNodeOp::WholeText, tVT_String, 1, code);
        return true;
    }
    static bool Val(int) { return false; }
    bool Part(int, uint8_t code, int, int, int) {
        Replace(tNodeOp::Part, tVT_String, code == fn::Mid ? 3 : 2, code);
        return true;
    }
    bool Math(int, uint8_t code) {
        // A variable argument is read by the function's node itself.
        if (fStack.back().Form == form_Var) {
            tNode node;
            node.Sub = code;
            node.LIndex = Pop().Index;
            PushNode(tVT_Number, AddNode(node, tNodeOp::Math, form_Var, form_None));
            return true;
        }
        Replace(tNodeOp::Math, tVT_Number, 1, code);
        return true;
    }
    bool ConstNumber(uint8_t code) {
        if (code != fn::Pi) return false;  // rnd: a new value every time
        fStack.push_back({tVT_Number, form_Const, 0, kPi53});
        return true;
    }
    static bool Key() { return false; }
    static bool Rpt() { return false; }
    static bool Screen(uint8_t) { return false; }

    // An expression at the cursor; its index, or -1 when the reading path
    // must evaluate it (it would report something, or it is beyond the
    // compiled forms). Leaves the cursor where the reading parser stops.
    int Expression() {
        fStack.clear();
        tExpr e;
        e.Pos = static_cast<uint16_t>(sc.fLinePos);
        if (!tcReader<tCompiler>(*this, sc).Expression() || fStack.size() != 1) return -1;
        e.Typ = fStack.back().Typ;
        e.Root = AsNode(fStack.back());
        e.Test = fTests[e.Root];
        fCode.Exprs.push_back(e);
        return static_cast<int>(fCode.Exprs.size() - 1);
    }

    // --- building blocks of statements
    uint16_t AddStmt(tStmtKind kind, uint16_t pos = 0) {
        tStmt st;
        st.Kind = kind;
        st.Pos = pos;
        fCode.Stmts.push_back(st);
        return static_cast<uint16_t>(fCode.Stmts.size() - 1);
    }
    uint16_t VarSlot(std::string_view name, tVariableTyp typ) {
        for (std::size_t i = 0; i < fCode.Vars.size(); ++i)
            if (fCode.Vars[i].Typ == typ && fCode.Vars[i].Name == name) return static_cast<uint16_t>(i);
        fCode.Vars.push_back({std::string(name), typ, nullptr, nullptr, nullptr});
        return static_cast<uint16_t>(fCode.Vars.size() - 1);
    }
    uint16_t LineSlot(int32_t nr) {
        fCode.Lines.push_back({nr, {}});
        return static_cast<uint16_t>(fCode.Lines.size() - 1);
    }

    // --- statements
    // The statement at the cursor; `first` when it starts the line (the
    // reading path then runs the whole line). What does not compile becomes
    // a Reading statement.
    void Statement(bool first) {
        const uint32_t start = sc.fLinePos;
        const std::size_t stmts = fCode.Stmts.size();
        if (!TryStatement()) {
            fCode.Stmts.resize(stmts);
            AddStmt(tStmtKind::Reading, static_cast<uint16_t>(first ? 0 : start));
        }
    }
    // The statement at the cursor, read by the dispatcher with the builder
    // as its sink: true when it compiled.
    bool TryStatement() { return DispatchStatement(*this, sc); }
    bool EmptyStatement() { return AddStmt(tStmtKind::Nop), true; }
    static bool NoStatement(uint8_t) { return false; }
    bool Keyword(uint8_t group, uint8_t slot);  // the step of its keyword
    bool Assignment() { return ReadLet(*this, sc); }
    static bool StatementExpected(uint8_t) { return false; }

    // The steps of the statement list (statements.h), each after its
    // keyword; false leaves the statement to the reading executor.
    bool Compile_Reading() { return false; }
    bool Compile_End() { return AddStmt(tStmtKind::End), true; }
    bool Compile_Stop() { return AddStmt(tStmtKind::Stop), true; }
    bool Compile_Return() { return AddStmt(tStmtKind::Return), true; }
    bool Compile_Next() { return AddStmt(tStmtKind::Next), true; }
    bool Compile_Rem() { return ReadRem(*this, sc); }
    bool Compile_Let() { return ReadLetKeyword(*this, sc); }
    bool Compile_Goto() { return ReadJump(*this, sc, false); }
    bool Compile_Gosub() { return ReadJump(*this, sc, true); }
    bool Compile_If() { return StartStmt(), ReadIf(*this, sc); }
    bool Compile_For() { return StartStmt(), ReadFor(*this, sc); }
    bool Compile_On() { return StartStmt(), ReadOn(*this, sc); }
    bool Compile_Print() {
        fList.clear();
        fPrintRefused = false;
        fPrintPos = static_cast<uint16_t>(sc.fLinePos);  // PRINT's reading handler starts here
        return ReadPrint(*this, sc);
    }
    // IF, FOR and ON fill fStmt as they read; their reading handler starts
    // where the statement's text does.
    void StartStmt() {
        fStmt = tStmt();
        fStmt.Pos = static_cast<uint16_t>(sc.fLinePos);
    }

    // A number expression; false for anything else.
    bool NumberExpression(uint16_t& index) {
        const int e = Expression();
        if (e < 0 || fCode.Exprs[static_cast<std::size_t>(e)].Typ != tVT_Number) return false;
        index = static_cast<uint16_t>(e);
        return true;
    }

    tStmt fStmt;                  // the statement being read
    std::vector<uint16_t> fList;  // PRINT's expressions
    bool fPrintRefused = false;
    uint16_t fPrintPos = 0;

    // --- the statement syntax's sink: what does not compile refuses
    static bool Error(tErrorCode, std::string_view) { return false; }

    bool IfCondition() { return NumberExpression(fStmt.Expr[0]); }
    bool IfThen() {
        fStmt.Kind = tStmtKind::If;
        fCode.Stmts.push_back(fStmt);
        Statement(false);
        return true;
    }

    bool Jump(int32_t n, bool gosub) {
        const uint16_t i = AddStmt(gosub ? tStmtKind::Gosub : tStmtKind::Goto);
        fCode.Stmts[i].Line = LineSlot(n);
        return true;
    }

    void LetVariable(std::string_view& name, tVariableTyp& typ) { ReadVariableToken(sc, name, typ); }
    bool LetValue(std::string_view name, tVariableTyp typ) {
        const int e = Expression();
        if (e < 0 || fCode.Exprs[static_cast<std::size_t>(e)].Typ != typ) return false;
        const uint16_t i = AddStmt(tStmtKind::Let);
        fCode.Stmts[i].Var = VarSlot(name, typ);
        fCode.Stmts[i].Expr[0] = static_cast<uint16_t>(e);
        return true;
    }

    bool PrintItem() {
        const int e = Expression();
        if (e < 0) return !(fPrintRefused = true);
        fList.push_back(static_cast<uint16_t>(e));
        return true;
    }
    bool PrintEnd() {
        if (fPrintRefused) return false;
        const uint16_t i = AddStmt(tStmtKind::Print, fPrintPos);
        fCode.Stmts[i].ListFirst = static_cast<uint16_t>(fCode.List.size());
        fCode.Stmts[i].ListCount = static_cast<uint16_t>(fList.size());
        fCode.List.insert(fCode.List.end(), fList.begin(), fList.end());
        return true;
    }

    bool ForStart() { return NumberExpression(fStmt.Expr[0]); }
    bool ForEnd() { return NumberExpression(fStmt.Expr[1]); }
    bool ForStep() { return fStmt.HasStep = true, NumberExpression(fStmt.Expr[2]); }
    bool ForOpen(std::string_view name) {
        fStmt.Kind = tStmtKind::For;
        fStmt.Var = VarSlot(name, tVT_Number);
        fCode.Stmts.push_back(fStmt);
        return true;
    }

    // ON: the list as far as it reads (up to and with its first 0); the
    // selector picks at run time.
    bool OnSelector(std::string_view name) {
        fStmt.Var = VarSlot(name, tVT_Number);
        return true;
    }
    void OnListStart(bool gosub) {
        fStmt.Kind = tStmtKind::On;
        fStmt.Gosub = gosub;
        fStmt.ListFirst = static_cast<uint16_t>(fCode.List.size());
    }
    bool OnEntry(int32_t n, uint32_t) {
        fCode.List.push_back(LineSlot(n));
        return true;
    }
    static bool OnListFault(tErrorCode, uint32_t) { return true; }
    bool OnListEnd() {
        fStmt.ListCount = static_cast<uint16_t>(fCode.List.size() - fStmt.ListFirst);
        fCode.Stmts.push_back(fStmt);
        return true;
    }

    bool Remark() { return AddStmt(tStmtKind::Nop), true; }
};

// The compiler's step for each statement of the list, by keyword token.
using tCompileStep = bool (tCompiler::*)();
struct tCompileRow {
    uint8_t Group, Slot;
    tCompileStep Step;
};
constexpr tCompileRow kCompileTable[] = {
#define PELKO_COMPILE_ROW(group, slot, handler, goOn, check, compile) {group, slot, &tCompiler::compile},
    PELKO_STATEMENTS(PELKO_COMPILE_ROW)
#undef PELKO_COMPILE_ROW
};
// Spreads the table over the [group][slot] array at compile time; a
// statement left to the reading executor keeps the empty entry.
constexpr tStatementIndex<tCompileStep> BuildCompileIndex() {
    tStatementIndex<tCompileStep> index{};
    for (const tCompileRow& row : kCompileTable)
        if (row.Step != &tCompiler::Compile_Reading) index[row.Group][row.Slot] = row.Step;
    return index;
}
constexpr tStatementIndex<tCompileStep> kCompileIndex = BuildCompileIndex();

bool tCompiler::Keyword(uint8_t group, uint8_t slot) {
    const tCompileStep step = StatementIndexEntry(kCompileIndex, group, slot);
    return step && (this->*step)();
}

}  // namespace

// The form of every line that does nothing (a remark, or nothing after its
// number): one for the session, so that the comments of a long program
// cost no memory of their own. Never freed (lines may hold it until the
// very end).
tLineCode& SharedNopCode() {
    static tLineCode& code = [] () -> tLineCode& {
        std::vector<tStmt> stmts(1);
        stmts.back().Kind = tStmtKind::Nop;
        tLineCode* c = tLineCode::Make({}, stmts);
        c->Shared = true;
        return *c;
    }();
    return code;
}

tLineCode* tLineCode::Make(tLineParts&& parts, const std::vector<tStmt>& stmts) {
    void* block = ::operator new(sizeof(tLineCode) + stmts.size() * sizeof(tStmt));
    auto* code = new (block) tLineCode();
    static_cast<tLineParts&>(*code) = std::move(parts);
    std::uninitialized_copy(stmts.begin(), stmts.end(), code->Stmts());
    code->fStmtCount = stmts.size();
    return code;
}

tLineCode::~tLineCode() { std::destroy_n(Stmts(), fStmtCount); }

// True for a line that is a remark (its first statement's step is REM's)
// or empty: the builder would make it one Nop, so it is not read at all.
bool DoesNothing(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return true;
    return i + 1 < text.size() &&
           StatementIndexEntry(kCompileIndex, static_cast<uint8_t>(text[i]), static_cast<uint8_t>(text[i + 1])) ==
               &tCompiler::Compile_Rem;
}

tLineCodePtr CompileLine(const tProgramLine& line) {
    if (DoesNothing(line.TextScan.view())) return tLineCodePtr(&SharedNopCode());
    // The executed form, exactly as the line scanner would hold it.
    tcScanner scan;
    scan.SetPrgmLine(line.ProgramLineNr, line.TextScan.view());
    tCompiler compiler(scan.fPrgm.view());
    compiler.Line();
    compiler.fCode.Nodes.shrink_to_fit();
    compiler.fCode.Exprs.shrink_to_fit();
    // Last: the vectors do not move any more (their buffers go to the form
    // as they are).
    compiler.LinkTrees();
    return tLineCodePtr(compiler.Complete());
}
