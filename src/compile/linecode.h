// tLineCode: the compiled form of one stored line, built from its tokens the
// first time the line runs: its statements with their expressions as
// operation arrays, variables, line numbers and literals resolved once.
#pragma once

#include "platform/real.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "expression/scanner.h"
#include "expression/variable.h"
#include "program/program.h"

// The operations of compiled expressions. Numbers and strings live on two
// stacks; every operation knows from the types at compile time which one
// it works on. A two-operand number operator comes in three forms: on the
// two top numbers, with a literal right operand (C, in Num), or with a
// variable right operand (V, in Arg); the forms follow each other.
//   op              stack effect                    Sub          Arg
//   NumConst        -> n                            -            -      (Num holds the value)
//   NumVar          -> n                            -            variable
//   Neg             n -> n                          -            -
//   Add Sub Mul Div n n -> n  (and their C, V)      -            (V: variable)
//   Int             n n -> n  (and C, V)            mod/and/or/xor
//   Rel             n n -> n, 1 or 0 (and C, V)     comparison
//   Math            n -> n                          function     -
//   StrConst        -> s                            -            literal
//   StrVar          -> s                            -            variable
//   Cat             s s -> s                        -            -
//   Len, Asc        s -> n                          -            -
//   Chr             n -> s                          -            -
//   WholeText       n -> s (str$, tohex$)           function     -
//   Part            s n -> s, s n n -> s (mid$)     function     -
//   Pos             s s n -> n                      -            -
// Everything up to Math is a number operation (tExpr::NumbersOnly).
enum class tOp : uint8_t {
    NumConst, NumVar, Neg,
    Add, AddC, AddV, Sub, SubC, SubV, Mul, MulC, MulV, Div, DivC, DivV, Int, IntC, IntV, Rel, RelC, RelV,
    Math,
    StrConst, StrVar, Cat, Len, Asc, Chr, WholeText, Part, Pos
};

struct tOpCode {
    tOp Op;
    uint8_t Sub = 0;
    uint16_t Arg = 0;
    tReal Num = 0;
};

// A number expression as a tree of nodes, each a function that returns the
// node's value in the processor's floating-point register: nothing spills
// to memory between an operator and its operands when these are variables,
// literals or other nodes' results. A fault sets Fault and gives 0; the
// expression is then handed to the reading path, which reports it.
struct tVarSlot;
struct tNumNode;
struct tEvalState {
    bool Fault = false;
};
using tNumFn = tReal (*)(const tNumNode& node, tEvalState& state);
struct tNumNode {
    tNumFn Fn = nullptr;
    union {
        const tNumNode* L;  // the left operand's node, or
        tVarSlot* LVar;     // the left operand's variable
    };
    union {
        const tNumNode* R;  // the right operand's node, or
        tVarSlot* RVar;     // the right operand's variable
    };
    // The literal (of a leaf, or the right operand); NumD holds it too when
    // a double holds it exactly, which loads faster than the 80-bit form.
    double NumD = 0;
    tReal Num = 0;
    uint8_t Sub = 0;        // the operator byte or function code
    // While the line is compiled: indices of the operands (nodes or
    // variables) that become the pointers above once the line is complete.
    uint16_t LIndex = 0, RIndex = 0;
    tNumNode() : L(nullptr), R(nullptr) {}
};
// The kinds of a node's operands.
// form_ConstD: a literal that a double holds exactly (NumD).
enum tOperandForm : uint8_t { form_Node = 0, form_Var = 1, form_Const = 2, form_ConstD = 3 };
// The function of a node: a leaf (op NumConst or NumVar), Neg, Math, or a
// two-operand operator (the stack form: Add, Sub, Mul, Div, Int, Rel) with
// the forms of its operands (the left one a node or a variable).
tNumFn NumberNodeFunction(tOp op, tOperandForm left, tOperandForm right);

// An expression: its operations, its type and where its text starts, so
// that the reading path can evaluate it when the compiled form meets
// anything but the plain case (a fault it must report).
struct tExpr {
    uint32_t First = 0;
    uint16_t Count = 0;
    uint16_t Pos = 0;  // scanner position of the expression in the executed form
    tVariableTyp Typ = tVT_Number;
    bool NumbersOnly = true;  // only number literals, variables and operators
    uint16_t Root = 0;        // NumbersOnly: the index of its tree's root node
    const tNumNode* RootNode = nullptr;
};

struct tVarSlot {
    std::string Name;  // as written in the line
    tVariableTyp Typ = tVT_Number;
    tItemRef Ref;
};

struct tLineSlot {
    int32_t Nr = 0;
    tLineRef Ref;
};

enum class tStmtKind : uint8_t {
    Reading,  // run by the reading interpreter from Pos (the whole line when it is the first)
    Nop, Let, If, Goto, Gosub, Return, For, Next, Print, End, Stop, On
};

// One statement. An If's THEN statement is the next one in the line's list.
struct tStmt {
    tStmtKind Kind = tStmtKind::Reading;
    bool Gosub = false;              // On: ON ... GOSUB
    bool HasStep = false;            // For
    uint16_t Pos = 0;                // Reading: where the statement starts; For, On: after the keyword
    uint16_t Var = 0;                // Let, For, On: the variable
    uint16_t Expr[3] = {0, 0, 0};    // Let, If: [0]; For: start, end, step
    uint16_t Line = 0;               // Goto, Gosub: the target
    tVariableProperties Prop = kVarPropNone;
    uint16_t ListFirst = 0, ListCount = 0;  // Print: expressions; On: line slots (in List)
};

struct tLineCode final : tLineCodeBase {
    std::vector<tStmt> Stmts;
    std::vector<tOpCode> Ops;
    std::vector<tNumNode> Nodes;
    std::vector<tExpr> Exprs;
    std::vector<tVarSlot> Vars;
    std::vector<tLineSlot> Lines;
    std::vector<std::string> Strings;
    std::vector<uint16_t> List;
};

// Compiles a stored line; never reports and never fails (what it cannot
// compile runs by the reading path).
tLineCodePtr CompileLine(const tProgramLine& line);

// Runs a stored line through its compiled form, compiling it first when
// needed. The line's code may be freed by what it runs (LOAD, NEW), so
// nothing of it is touched after the statement that did so.
class tcStatement;
void RunCompiledLine(tProgramLine& line, tcStatement& executor);

// True unless compiled code is switched off for this session (tests compare
// both ways); read once at start-up.
extern bool gCompileLines;
