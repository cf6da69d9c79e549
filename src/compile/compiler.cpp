// The line compiler: reads a stored line's executed form with the grammar
// of the reading interpreter and builds its tLineCode. Anything outside the
// plain forms it knows (a syntax or type error, a rare statement) becomes a
// statement that the reading interpreter runs, so results cannot differ.
#include "platform/real.h"
#include <cstring>

#include "compile/linecode.h"
#include "expression/operations.h"
#include "tokenizer/const.h"

bool gCompileLines = true;

namespace {

// The reading interpreter's value stack has ten entries; an expression that
// needs more is left to it, which reports it.
constexpr int kMaxDepth = kValueStackSize;

class tCompiler {
public:
    tCompiler(std::string_view text, tLineCode& code) : fText(text), fCode(code) {}

    // The whole line: its first statement and, after IF ... THEN, the next.
    void Line() {
        SkipDigits();
        Statement(true);
    }

private:
    std::string_view fText;  // the executed form: number, blank, tokens
    tLineCode& fCode;
    uint32_t fPos = 1;       // 1-based, as the line scanner counts
    // Types of the values an expression being compiled has on the stack.
    std::vector<tVariableTyp> fTypes;
    int fMaxDepth = 0;

    // --- the line scanner's reading rules (the end of the line reads as a blank)
    bool AtEnd() const { return fPos > fText.size(); }
    uint8_t Cur() const { return AtEnd() ? ' ' : static_cast<uint8_t>(fText[fPos - 1]); }
    uint8_t Get() { return AtEnd() ? ' ' : static_cast<uint8_t>(fText[fPos++ - 1]); }
    bool Check(uint8_t c) {
        if (Cur() != c) return false;
        Get();
        return true;
    }
    void SkipSpaces() {
        while (!AtEnd() && fText[fPos - 1] == ' ') ++fPos;
    }
    void SkipDigits() {
        while (!AtEnd() && fText[fPos - 1] >= '0' && fText[fPos - 1] <= '9') ++fPos;
    }
    bool EndOfStatement() {
        SkipSpaces();
        return AtEnd() || fText[fPos - 1] == ':';
    }
    // The len bytes from the cursor; false when the line ends before them.
    bool Take(uint32_t len, std::string_view& out) {
        if (fPos + len - 1 > fText.size()) return false;
        out = fText.substr(fPos - 1, len);
        fPos += len;
        return true;
    }
    // The statement keyword `slot` at the cursor (after blanks).
    bool StatementToken(uint8_t slot) {
        SkipSpaces();
        if (Cur() != tsc_Statement || fPos + 1 > fText.size() || static_cast<uint8_t>(fText[fPos]) != slot)
            return false;
        fPos += 2;
        return true;
    }
    // A line number as GOTO reads it: false where the reading path reports.
    bool LineNumber(int32_t& n) {
        SkipSpaces();
        if (Cur() < '0' || Cur() > '9') return false;
        int64_t value = 0;
        while (Cur() >= '0' && Cur() <= '9') {
            value = value * 10 + (Get() - '0');
            if (value > 2147483647) return false;
        }
        n = static_cast<int32_t>(value);
        return true;
    }

    // --- building blocks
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
        fCode.Vars.push_back({std::string(name), typ, {}});
        return static_cast<uint16_t>(fCode.Vars.size() - 1);
    }
    uint16_t LineSlot(int32_t nr) {
        fCode.Lines.push_back({nr, {}});
        return static_cast<uint16_t>(fCode.Lines.size() - 1);
    }
    void Emit(tOp op, uint8_t sub = 0, uint16_t arg = 0, tReal num = 0) { fCode.Ops.push_back({op, sub, arg, num}); }
    // A number operator; a right operand that is a literal or a variable
    // (then the last operation emitted) is folded into it.
    void EmitBinary(uint8_t op) {
        tOp base;
        switch (op) {
            case '+': base = tOp::Add; break;
            case '-': base = tOp::Sub; break;
            case '*': base = tOp::Mul; break;
            case '/': base = tOp::Div; break;
            case tsc_Mod:
            case tsc_And:
            case tsc_Or:
            case tsc_Xor: base = tOp::Int; break;
            default: base = tOp::Rel; break;
        }
        tOpCode& last = fCode.Ops.back();
        if (last.Op == tOp::NumConst || last.Op == tOp::NumVar) {
            last.Op = static_cast<tOp>(static_cast<uint8_t>(base) + (last.Op == tOp::NumConst ? 1 : 2));
            last.Sub = op;
            return;
        }
        Emit(base, op);
    }
    // A value of type t is pushed.
    bool Push(tVariableTyp t) {
        fTypes.push_back(t);
        if (static_cast<int>(fTypes.size()) > fMaxDepth) fMaxDepth = static_cast<int>(fTypes.size());
        return true;
    }
    // The top value's type, popped.
    tVariableTyp Pop() {
        tVariableTyp t = fTypes.back();
        fTypes.pop_back();
        return t;
    }
    tVariableTyp Top() const { return fTypes.back(); }

    // A variable token after its marker: type byte, length byte, name.
    bool VariableToken(std::string_view& name, tVariableTyp& typ) {
        if (fPos + 1 > fText.size()) return false;
        typ = Get() == tVT_String ? tVT_String : tVT_Number;
        const uint8_t len = Get();
        return Take(len, name);
    }

    // --- expressions: the reading parser's grammar, typed at compile time
    // An expression at the cursor; its index, or -1 when the reading path
    // must evaluate it (it would report something, or it is beyond the
    // compiled forms). Leaves the cursor where the reading parser stops.
    int Expression() {
        fTypes.clear();
        fMaxDepth = 0;
        tExpr e;
        e.Pos = static_cast<uint16_t>(fPos);
        e.First = static_cast<uint32_t>(fCode.Ops.size());
        if (!ParseExpression() || fMaxDepth > kMaxDepth || fTypes.size() != 1) return -1;
        e.Count = static_cast<uint16_t>(fCode.Ops.size() - e.First);
        e.Typ = fTypes.back();
        for (uint32_t i = e.First; i < fCode.Ops.size(); ++i)
            if (fCode.Ops[i].Op > tOp::Math) e.NumbersOnly = false;
        if (e.NumbersOnly) e.Root = BuildTree(e);
        fCode.Exprs.push_back(e);
        return static_cast<int>(fCode.Exprs.size() - 1);
    }
    // An operand while the tree is built: a node, a variable or a literal.
    struct tOperand {
        tOperandForm Form;
        uint16_t Index;  // node or variable
        tReal Num;
    };
    // Whether a double holds the literal exactly.
    static bool ExactDouble(tReal x) {
        const auto d = static_cast<double>(x);
        return static_cast<tReal>(d) == x;
    }
    // Adds a node whose operands (by LIndex and RIndex) are of the forms
    // given: a node or a variable is linked once the line is complete, a
    // literal needs nothing.
    uint16_t AddNode(const tNumNode& node, tOperandForm left, tOperandForm right) {
        const auto index = static_cast<uint16_t>(fCode.Nodes.size());
        fCode.Nodes.push_back(node);
        fLinks.push_back({index, left, right});
        return index;
    }
    // The operand as a node of its own (a leaf for a variable or literal).
    uint16_t AsNode(const tOperand& x) {
        if (x.Form == form_Node) return x.Index;
        tNumNode leaf;
        const tOperandForm literal = ExactDouble(x.Num) ? form_ConstD : form_Const;
        leaf.Fn = NumberNodeFunction(x.Form == form_Var ? tOp::NumVar : tOp::NumConst, literal, literal);
        leaf.LIndex = x.Index;
        leaf.Num = x.Num;
        leaf.NumD = static_cast<double>(x.Num);
        return AddNode(leaf, x.Form, form_Const);
    }
    // The tree of a number expression from its operations: the stack they
    // work on, played with operands instead of values.
    uint16_t BuildTree(const tExpr& e) {
        std::vector<tOperand> stack;
        for (uint32_t i = e.First; i < e.First + e.Count; ++i) {
            const tOpCode& op = fCode.Ops[i];
            if (op.Op == tOp::NumConst) {
                stack.push_back({form_Const, 0, op.Num});
                continue;
            }
            if (op.Op == tOp::NumVar) {
                stack.push_back({form_Var, op.Arg, 0});
                continue;
            }
            tNumNode node;
            node.Sub = op.Sub;
            if (op.Op == tOp::Neg || op.Op == tOp::Math) {
                node.LIndex = AsNode(stack.back());
                stack.pop_back();
                node.Fn = NumberNodeFunction(op.Op, form_Node, form_Node);
                node.Sub = op.Op == tOp::Math ? op.Sub : 0;
                stack.push_back({form_Node, AddNode(node, form_Node, form_Const), 0});
                continue;
            }
            // A two-operand operator: its stack form and the right operand.
            const auto code = static_cast<uint8_t>(op.Op);
            const auto variant = static_cast<uint8_t>((code - static_cast<uint8_t>(tOp::Add)) % 3);
            const auto base = static_cast<tOp>(code - variant);
            tOperand right;
            if (variant == 1) {
                right = {form_Const, 0, op.Num};
            } else if (variant == 2) {
                right = {form_Var, op.Arg, 0};
            } else {
                right = stack.back();
                stack.pop_back();
            }
            tOperand left = stack.back();
            stack.pop_back();
            if (left.Form == form_Const) left = {form_Node, AsNode(left), 0};
            if (right.Form == form_Const && ExactDouble(right.Num)) right.Form = form_ConstD;
            node.LIndex = left.Index;
            node.RIndex = right.Index;
            node.Num = right.Num;
            node.NumD = static_cast<double>(right.Num);
            node.Fn = NumberNodeFunction(base, left.Form, right.Form);
            stack.push_back({form_Node, AddNode(node, left.Form, right.Form), 0});
        }
        return AsNode(stack.back());
    }
    // The operand forms of every node, for the fix-up.
    struct tLink {
        uint16_t Node;
        tOperandForm Left, Right;
    };
    std::vector<tLink> fLinks;

public:
    // Turns the indices of the tree nodes' operands into pointers, once the
    // line's nodes and variables are all in place.
    void LinkTrees() {
        for (const tLink& link : fLinks) {
            tNumNode& n = fCode.Nodes[link.Node];
            if (link.Left == form_Node) n.L = &fCode.Nodes[n.LIndex];
            if (link.Left == form_Var) n.LVar = &fCode.Vars[n.LIndex];
            if (link.Right == form_Node) n.R = &fCode.Nodes[n.RIndex];
            if (link.Right == form_Var) n.RVar = &fCode.Vars[n.RIndex];
        }
        for (tExpr& e : fCode.Exprs)
            if (e.NumbersOnly) e.RootNode = &fCode.Nodes[e.Root];
    }

private:
    // Expression := Simple { relop Simple }
    bool ParseExpression() {
        if (!Simple()) return false;
        while (IsRelationOperator(Cur())) {
            const uint8_t op = Get();
            if (!Simple() || Pop() != tVT_Number || Top() != tVT_Number) return false;
            EmitBinary(op);
        }
        return true;
    }
    // Simple := Term { ("+" | "-") Term }
    bool Simple() {
        if (!Term()) return false;
        while (Cur() == '+' || Cur() == '-') {
            const uint8_t op = Get();
            if (!Term()) return false;
            const tVariableTyp right = Pop();
            if (Top() != right) return false;
            if (right == tVT_String) {
                if (op != '+') return false;
                Emit(tOp::Cat);
            } else {
                EmitBinary(op);
            }
        }
        return true;
    }
    // Term := Factor { ("*" | "/" | "mod" | "and" | "or" | "xor") Factor }
    bool Term() {
        if (!Factor()) return false;
        for (;;) {
            SkipSpaces();
            const uint8_t op = Cur();
            if (op != '*' && op != '/' && op != tsc_Mod && op != tsc_And && op != tsc_Or && op != tsc_Xor)
                return true;
            Get();
            if (!Factor() || Pop() != tVT_Number || Top() != tVT_Number) return false;
            EmitBinary(op);
        }
    }
    // Factor := "(" Expression ")" | "+" Factor | "-" Factor | string | number | variable | function
    bool Factor() {
        SkipSpaces();
        const uint8_t c = Cur();
        if (c == '(') {
            Get();
            return ParseExpression() && Check(')');
        }
        if (c == '+' || c == '-') {
            Get();
            if (!Factor() || Top() != tVT_Number) return false;
            if (c == '-') Emit(tOp::Neg);
            return true;
        }
        if (c == tsc_String) {
            Get();
            if (AtEnd()) return false;
            const uint8_t len = Get();
            std::string_view text;
            if (len > kMaxBasicString || !Take(len, text) || AtEnd()) return false;
            Get();  // the closing quote
            fCode.Strings.emplace_back(text);
            Emit(tOp::StrConst, 0, static_cast<uint16_t>(fCode.Strings.size() - 1));
            return Push(tVT_String);
        }
        if (c >= '0' && c <= '9') {
            tReal value;
            if (ScanNumberText(fText, fPos, value) != tNumberScan::Ok) return false;
            Emit(tOp::NumConst, 0, 0, value);
            return Push(tVT_Number);
        }
        if (c == tsc_Variable) {
            Get();
            std::string_view name;
            tVariableTyp typ;
            if (!VariableToken(name, typ)) return false;
            Emit(typ == tVT_String ? tOp::StrVar : tOp::NumVar, 0, VarSlot(name, typ));
            return Push(typ);
        }
        return Function();
    }
    // "(" directly after the function word, or after blanks where allowed.
    bool OpenParen(bool blanks) {
        if (blanks) SkipSpaces();
        return Check('(');
    }
    bool ExpectChar(uint8_t c) {
        SkipSpaces();
        return Check(c);
    }
    bool Argument(tVariableTyp typ) { return ParseExpression() && Top() == typ; }
    // The functions with a compiled form; the others are left to the reading path.
    bool Function() {
        if (Cur() != tsc_Function) return false;
        Get();
        if (AtEnd()) return false;
        const uint8_t code = Get();
        switch (code) {
            case fn::Len:
            case fn::Asc:
                if (!OpenParen(false) || !Argument(tVT_String) || !ExpectChar(')')) return false;
                Pop();
                Emit(code == fn::Len ? tOp::Len : tOp::Asc);
                return Push(tVT_Number);
            case fn::Chr:
            case fn::Str:
            case fn::ToHex:
                if (!OpenParen(false) || !Argument(tVT_Number) || !ExpectChar(')')) return false;
                Pop();
                Emit(code == fn::Chr ? tOp::Chr : tOp::WholeText, code);
                return Push(tVT_String);
            case fn::Left:
            case fn::Right:
            case fn::Mid:
                if (!OpenParen(true) || !Argument(tVT_String) || !ExpectChar(',') || !Argument(tVT_Number))
                    return false;
                if (code == fn::Mid && (!ExpectChar(',') || !Argument(tVT_Number))) return false;
                if (!ExpectChar(')')) return false;
                Pop();
                if (code == fn::Mid) Pop();
                Emit(tOp::Part, code);
                return true;  // the string stays
            case fn::Pos:
                if (!OpenParen(true) || !Argument(tVT_String) || !ExpectChar(',') || !Argument(tVT_String) ||
                    !ExpectChar(',') || !Argument(tVT_Number) || !ExpectChar(')'))
                    return false;
                Pop(), Pop(), Pop();
                Emit(tOp::Pos);
                return Push(tVT_Number);
            case fn::Pi: {
                const uint8_t f = Cur();
                if (f != ' ' && f != '*' && f != '+' && f != '-' && f != '/' && f != '^') return false;
                Emit(tOp::NumConst, 0, 0, kPi53);
                return Push(tVT_Number);
            }
            default:
                if (code < fn::FirstMath || code > fn::LastMath || code == fn::Rnd) return false;
                if (!OpenParen(false) || !Argument(tVT_Number) || !ExpectChar(')')) return false;
                Emit(tOp::Math, code);
                return true;
        }
    }

    // --- statements
    // The statement at the cursor; `first` when it starts the line (the
    // reading path then runs the whole line). Returns false when it became
    // a Reading statement.
    void Statement(bool first) {
        const uint32_t start = fPos;
        const std::size_t stmts = fCode.Stmts.size();
        if (!TryStatement()) {
            fCode.Stmts.resize(stmts);
            AddStmt(tStmtKind::Reading, static_cast<uint16_t>(first ? 0 : start));
        }
    }
    bool TryStatement() {
        SkipSpaces();
        if (AtEnd()) return AddStmt(tStmtKind::Nop), true;
        const uint8_t ch = Cur();
        if (ch == tsc_Variable) {
            Get();
            return Let(kVarPropNone);
        }
        if (ch != tsc_Command && ch != tsc_Statement && ch != tsc_Console) return false;
        Get();
        const uint8_t slot = Get();
        if (ch == tsc_Command) {
            if (slot == kw::End) return AddStmt(tStmtKind::End), true;
            if (slot == kw::Stop) return AddStmt(tStmtKind::Stop), true;
            return false;
        }
        if (ch == tsc_Console) return slot == kw::Print && Print();
        switch (slot) {
            case kw::If: return If();
            case kw::Goto:
            case kw::Gosub: {
                int32_t n;
                if (!LineNumber(n)) return false;
                const uint16_t i = AddStmt(slot == kw::Goto ? tStmtKind::Goto : tStmtKind::Gosub);
                fCode.Stmts[i].Line = LineSlot(n);
                return true;
            }
            case kw::Return: return AddStmt(tStmtKind::Return), true;
            case kw::Next: return AddStmt(tStmtKind::Next), true;
            case kw::Rem: return AddStmt(tStmtKind::Nop), true;
            case kw::For: return For();
            case kw::On: return On();
            case kw::Let:
                SkipSpaces();
                return Check(tsc_Variable) && Let(kVarPropNone);
            default: return false;
        }
    }
    // variable = expression, after the variable marker.
    bool Let(tVariableProperties prop) {
        SkipSpaces();
        std::string_view name;
        tVariableTyp typ;
        if (!VariableToken(name, typ)) return false;
        SkipSpaces();
        if (!Check('=')) return false;
        const int e = Expression();
        if (e < 0 || fCode.Exprs[static_cast<std::size_t>(e)].Typ != typ) return false;
        const uint16_t i = AddStmt(tStmtKind::Let);
        fCode.Stmts[i].Var = VarSlot(name, typ);
        fCode.Stmts[i].Expr[0] = static_cast<uint16_t>(e);
        fCode.Stmts[i].Prop = prop;
        return true;
    }
    // IF condition THEN statement
    bool If() {
        const int e = Expression();
        if (e < 0 || fCode.Exprs[static_cast<std::size_t>(e)].Typ != tVT_Number || !StatementToken(kw::Then))
            return false;
        const uint16_t i = AddStmt(tStmtKind::If);
        fCode.Stmts[i].Expr[0] = static_cast<uint16_t>(e);
        Statement(false);
        return true;
    }
    // PRINT [expression { ";" expression }]
    bool Print() {
        const uint16_t i = AddStmt(tStmtKind::Print);
        std::vector<uint16_t> list;
        if (!EndOfStatement()) {
            for (;;) {
                const int e = Expression();
                if (e < 0) return false;
                list.push_back(static_cast<uint16_t>(e));
                SkipSpaces();
                if (!Check(';')) break;
            }
        }
        fCode.Stmts[i].ListFirst = static_cast<uint16_t>(fCode.List.size());
        fCode.Stmts[i].ListCount = static_cast<uint16_t>(list.size());
        fCode.List.insert(fCode.List.end(), list.begin(), list.end());
        return true;
    }
    // A number expression; false for anything else.
    bool NumberExpression(uint16_t& index) {
        const int e = Expression();
        if (e < 0 || fCode.Exprs[static_cast<std::size_t>(e)].Typ != tVT_Number) return false;
        index = static_cast<uint16_t>(e);
        return true;
    }
    // The variable that FOR and ON read first, after blanks and its marker;
    // `st` becomes a statement of `kind` whose reading handler starts here.
    bool VariableAfterKeyword(tStmt& st, tStmtKind kind, std::string_view& name, tVariableTyp& typ) {
        st.Kind = kind;
        st.Pos = static_cast<uint16_t>(fPos);
        SkipSpaces();
        return Check(tsc_Variable) && VariableToken(name, typ);
    }
    // FOR variable = start TO end [STEP step]
    bool For() {
        tStmt st;
        std::string_view name;
        tVariableTyp typ;
        if (!VariableAfterKeyword(st, tStmtKind::For, name, typ) || typ != tVT_Number) return false;
        SkipSpaces();
        if (!Check('=') || !NumberExpression(st.Expr[0]) || !StatementToken(kw::To) || !NumberExpression(st.Expr[1]))
            return false;
        if (!EndOfStatement()) {
            if (!StatementToken(kw::Step) || !NumberExpression(st.Expr[2])) return false;
            st.HasStep = true;
        }
        st.Var = VarSlot(name, tVT_Number);
        fCode.Stmts.push_back(st);
        return true;
    }
    // ON variable GOTO|GOSUB n1, n2, ...: the list as far as it reads.
    bool On() {
        tStmt st;
        std::string_view name;
        tVariableTyp typ;
        if (!VariableAfterKeyword(st, tStmtKind::On, name, typ)) return false;
        SkipSpaces();
        if (!Check(tsc_Statement)) return false;
        const uint8_t slot = Get();
        if (slot != kw::Goto && slot != kw::Gosub) return false;
        st.Gosub = slot == kw::Gosub;
        st.Var = VarSlot(name, tVT_Number);  // ON reads the number store whatever the name's type
        st.ListFirst = static_cast<uint16_t>(fCode.List.size());
        int32_t n;
        while (LineNumber(n)) {
            fCode.List.push_back(LineSlot(n));
            SkipSpaces();
            Check(',');
        }
        st.ListCount = static_cast<uint16_t>(fCode.List.size() - st.ListFirst);
        fCode.Stmts.push_back(st);
        return true;
    }
};

}  // namespace

tLineCodePtr CompileLine(const tProgramLine& line) {
    tExecText text;
    // The executed form, exactly as the line scanner would hold it.
    tcScanner scan;
    scan.SetPrgmLine(line.ProgramLineNr, line.TextScan.view());
    text = scan.fPrgm;
    auto code = std::make_unique<tLineCode>();
    tCompiler compiler(text.view(), *code);
    compiler.Line();
    code->Ops.shrink_to_fit();
    code->Nodes.shrink_to_fit();
    code->Exprs.shrink_to_fit();
    code->Stmts.shrink_to_fit();
    compiler.LinkTrees();  // last: the vectors do not move any more
    // Number expressions run as trees; their operations are not needed.
    bool treesOnly = true;
    for (const tExpr& e : code->Exprs) treesOnly = treesOnly && e.NumbersOnly;
    if (treesOnly) std::vector<tOpCode>().swap(code->Ops);
    return code;
}
