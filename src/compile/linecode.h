// tLineCode: the compiled form of one stored line, built from its tokens the
// first time the line runs: its statements with their expressions as trees
// of nodes, variables, line numbers and literals resolved once.
#pragma once

#include "platform/real.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <string>
#include <vector>

#include "expression/scanner.h"
#include "expression/variable.h"
#include "program/program.h"
#include "statement/stack.h"

// Compiled expressions are trees of nodes, number and string alike. Each
// node is a function: a number node returns its value in the processor's
// floating-point register, so nothing spills to memory between an operator
// and its operands when these are variables, literals or other nodes'
// results; a string node writes its value into the buffer it is given. A
// fault raises the runner's fault flag and gives 0 (or any string); the
// expression is then handed to the reading path, which reports it.
//
// The operations, one row each: its name and its shape, which says how its
// node function is chosen (the runner defines a node type NameNode for every
// row, so an operation cannot be half added):
//   Binary   two numbers: L a node or a variable, R a node, a variable or a
//            literal; one function for every pair of forms
//   Number   a number node of fixed operands (L, R, X nodes; a leaf)
//   String   a string node of fixed operands
//                operands                       Sub
//   NumConst     - (Num, NumD)                  -
//   NumVar       LVar                           -
//   Neg, Math    L                              Math: function code
//   Add .. Ne    L, R                           -
//   StrConst     Text                           -
//   StrVar       LVar                           -
//   Cat          L, R strings                   -
//   Len, Asc     L string                       -
//   Chr          L number                       -
//   WholeText    L number (str$, tohex$)        function code
//   Part         L string, R (and X) numbers    function code (left$, right$, mid$)
//   Pos          L, R strings, X number         -
#define PELKO_NODE_OPERATIONS(X) \
    X(NumConst, Number)          \
    X(NumVar, Number)            \
    X(Neg, Number)               \
    X(Math, Number)              \
    X(Add, Binary)               \
    X(Sub, Binary)               \
    X(Mul, Binary)               \
    X(Div, Binary)               \
    X(Mod, Binary)               \
    X(And, Binary)               \
    X(Or, Binary)                \
    X(Xor, Binary)               \
    X(Eq, Binary)                \
    X(Lt, Binary)                \
    X(Gt, Binary)                \
    X(Le, Binary)                \
    X(Ge, Binary)                \
    X(Ne, Binary)                \
    X(StrConst, String)          \
    X(StrVar, String)            \
    X(Cat, String)               \
    X(Len, Number)               \
    X(Asc, Number)               \
    X(Chr, String)               \
    X(WholeText, String)         \
    X(Part, String)              \
    X(Pos, Number)

enum class tNodeOp : uint8_t {
#define PELKO_NODE_ENUM(name, shape) name,
    PELKO_NODE_OPERATIONS(PELKO_NODE_ENUM)
#undef PELKO_NODE_ENUM
};

struct tVarSlot;
struct tNode;
using tNumFn = tReal (*)(const tNode& node);
// A number node's value as a 64-bit integer, when every operation of its
// tree is exact on whole numbers there (Ok); else (not Ok) the node's value
// is its NumFn's, which the caller evaluates instead. Returned in two
// registers.
struct tWhole {
    int64_t V;
    bool Ok;
};
using tWholeFn = tWhole (*)(const tNode& node);
// The same for a fraction V / 2^S (0 <= S <= kMaxFractionShift): made in
// integers where every operation of the tree is exact on such values (+, -,
// *, division by a power of two), so that the extended result would be the
// same number; S is kFractionNotMade when it is not made (the caller
// evaluates NumFn), beyond every shift, so that an operation on it fails
// by its own test of the shifts, and small, so that the sum of two is too.
struct tFrac {
    int64_t V;
    int64_t S;
};
inline constexpr int64_t kFractionNotMade = int64_t{1} << 20;
using tFracFn = tFrac (*)(const tNode& node);
using tStrFn = void (*)(const tNode& node, tBasicString80& out);
// A comparison node's truth, without the 1 or 0 of its value.
using tTestFn = bool (*)(const tNode& node);
struct tNode {
    union {
        tNumFn NumFn;  // a number node, or
        tStrFn StrFn;  // a string node
    };
    union {
        const tNode* L;           // the left (or only) operand's node, or
        tVarSlot* LVar;           // the left operand's variable, or
        const std::string* Text;  // a string literal
    };
    union {
        const tNode* R;  // the right operand's node, or
        tVarSlot* RVar;  // the right operand's variable
    };
    const tNode* X = nullptr;  // the third operand (mid$'s count, pos's occurrence)
    // A number node's value in integers (see tWhole); NotWhole for a node
    // whose value is seldom or never a whole number (sin, a string node's
    // operand, a literal with a fraction).
    tWholeFn WholeFn = nullptr;
    // A number node's value as a fraction (see tFrac); NotFraction for a
    // node whose value is never one (a literal such as 0.1, sin).
    tFracFn FracFn = nullptr;
    // The literal (of a leaf, or the right operand); NumD holds it too when
    // a double holds it exactly, which loads faster than the 80-bit form.
    double NumD = 0;
    tReal Num = 0;
    int64_t WholeNum = 0;  // the literal (of a leaf, or the right operand), when it is a whole number
    int32_t Whole = 0;  // mod, and, or, xor: the right literal, rounded
    // The literal (of a leaf, or the right operand) as a fraction
    // FracNum / 2^FracShift; for a division by 2^k, k in FracShift.
    int64_t FracNum = 0;
    uint8_t FracShift = 0;
    uint8_t FracRoom = 0;  // the left shifts the literal FracNum takes within 64 bits
    // A number variable operand's value, taken from its slot whenever the
    // line's slots are resolved, so that a read is one step.
    const tNumberCell* LNum = nullptr;
    const tNumberCell* RNum = nullptr;
    uint8_t Sub = 0;    // the function code
    // Where this node is the root of a test or an assignment: 0 while its
    // integer value is tried first; after a try that was not whole, the
    // count of evaluations left that go the extended way at once; kNever
    // for a node that is never whole.
    mutable uint8_t WholeSkip = 0;
    // The same for its value as a fraction, tried when the integer way
    // is not taken.
    mutable uint8_t FracSkip = 0;
    mutable uint8_t FracBackoff = 0;  // the skips after its next failure (set when settled)
    mutable bool FracLastOk = false;  // its last fraction try made the value
    bool FracTest = false;            // a comparison whose literal (if any) is a fraction
    uint8_t FracOps = 0;              // the operators of its tree made as fractions
    bool LNumVar = false, RNumVar = false;  // the operand is a number variable (LNum, RNum used)
    // While the line is compiled: indices of the operands (nodes, variables
    // or strings) that become the pointers above once the line is complete.
    uint16_t LIndex = 0, RIndex = 0, XIndex = 0;
    tNode() : NumFn(nullptr), L(nullptr), R(nullptr) {}
};
// The kinds of a node's operands.
// form_ConstD: a literal that a double holds exactly (NumD).
// form_None, form_Text: no operand; a string literal (while linking).
enum tOperandForm : uint8_t { form_Node = 0, form_Var = 1, form_Const = 2, form_ConstD = 3, form_None, form_Text };
// Sets the node's function for operation op with operands of the forms
// given (the forms matter only for the Binary shape). Returns the test of
// a comparison, else null.
tTestFn SetNodeFunction(tNode& node, tNodeOp op, tOperandForm left, tOperandForm right);
// Once a line's nodes are linked: a node whose operand is never whole is
// never whole itself, and a root that is never whole is not tried.
void SettleWholeNodes(std::vector<tNode>& nodes);
// A settled comparison root's test, fused with its operator operand where
// that is one over variables and literals (made in integers in one
// function); else `plain`, the test it has.
tTestFn FuseTest(const tNode& root, tTestFn plain);
// In debug builds, the count of roots (assignments and tests) whose value
// was made in integers: tests show that the integer way is taken.
// And of roots whose value was made as a fraction that is not whole.
#ifndef NDEBUG
extern uint64_t gWholeRoots;
extern uint64_t gFractionRoots;
#endif

// An expression: its tree, its type and where its text starts, so that the
// reading path can evaluate it when the compiled form meets anything but
// the plain case (a fault it must report).
struct tExpr {
    uint16_t Pos = 0;  // scanner position of the expression in the executed form
    tVariableTyp Typ = tVT_Number;
    uint16_t Root = 0;  // the index of its tree's root node
    const tNode* RootNode = nullptr;
    tTestFn Test = nullptr;  // a comparison at the root: its test
};

// A variable of the line, resolved to its item, and for a number to the
// place of its value (a zero while the name is absent). The runner
// resolves every slot of a line again before the line runs whenever a
// store has created or freed items since (tcVariableList::sAnyGeneration,
// against the line's CodeGeneration);
// within a line nothing creates a variable before the line's last
// statement, so a read needs no check of its own.
struct tVarSlot {
    std::string Name;  // as written in the line
    tVariableTyp Typ = tVT_Number;
    tcVariableList::tVariableItem* Item = nullptr;  // null: the name is absent
    const tNumberCell* Number = nullptr;
    tNumberCell* Writable = nullptr;  // a number variable that exists and is no constant: its value
};

struct tLineSlot {
    int32_t Nr = 0;
    tLineRef Ref;
};

// The kinds of compiled statements, one row each: its name and what the
// statement leads to once the line is complete (tStmt's E, V and Slot),
// so that the usual statements reach them without an index. The runner has
// a step StepName for every row. Two kinds are quick forms that the
// compiler makes of others once the line is complete (tCompiler::Complete):
//   LetNumber  a Let of a number variable
//   IfGoto     an If of a comparison whose THEN statement is a Goto (which
//              stays after it for the general way); its Slot is the Goto's
// Reading: run by the reading interpreter from Pos (the whole line when it
// is the first statement).
#define PELKO_STATEMENT_KINDS(X)           \
    X(Reading, lead_None)                  \
    X(Nop, lead_None)                      \
    X(Let, lead_Expr | lead_Var)           \
    X(LetNumber, lead_Expr | lead_Var)     \
    X(If, lead_Expr)                       \
    X(IfGoto, lead_Expr)                   \
    X(Goto, lead_Line)                     \
    X(Gosub, lead_Line)                    \
    X(Return, lead_None)                   \
    X(For, lead_Var)                       \
    X(Next, lead_None)                     \
    X(Print, lead_None)                    \
    X(End, lead_None)                      \
    X(Stop, lead_None)                     \
    X(On, lead_Var)

enum tStmtLead : uint8_t { lead_None = 0, lead_Expr = 1, lead_Var = 2, lead_Line = 4 };
enum class tStmtKind : uint8_t {
#define PELKO_STATEMENT_ENUM(name, leads) name,
    PELKO_STATEMENT_KINDS(PELKO_STATEMENT_ENUM)
#undef PELKO_STATEMENT_ENUM
};
inline constexpr uint8_t kStmtLeads[] = {
#define PELKO_STATEMENT_LEADS(name, leads) leads,
    PELKO_STATEMENT_KINDS(PELKO_STATEMENT_LEADS)
#undef PELKO_STATEMENT_LEADS
};

// What a compiled NEXT knows of the loop it steps, found once and kept in
// the loop itself: good while Epoch is the sum of the variable stores'
// generation and the program's count of changes (both only grow, so an
// unchanged sum means neither changed; every freed line is a change).
struct tLoopCache {
    uint64_t Epoch = 0;  // 0: nothing found yet (the sum is at least 1)
    // The variable's value when it exists, is no constant and the FOR line
    // is stored with a line after it (else null), and that line (the body).
    tNumberCell* Writable = nullptr;
    tProgramLine* Body = nullptr;
    // For NEXT over whole numbers (a whole step, an end within +-2^62): the
    // step and the end rounded down (for other steps an end below every
    // sum). While the variable's cell holds a whole number the sum is made
    // and compared in integers, exactly what the extended sum and
    // comparison give, and written as the cell's integer.
    bool WholeSteps = false;
    int64_t WholeStep = 0, WholeEnd = INT64_MIN;
    // Writable, or while that is null a cell that never holds a whole
    // number, so that the check needs no test of its own.
    static inline tNumberCell sNeverWhole{};
    tNumberCell* WholeCell = &sNeverWhole;
};
// Kept in the loop's own room on the FOR stack (tStackForItem::CompiledRoom),
// which every loop opens zeroed: an Epoch of 0 that no sum has.
static_assert(sizeof(tLoopCache) <= sizeof(tStackForItem::CompiledRoom) &&
              alignof(tLoopCache) <= 8 && std::is_trivially_copyable_v<tLoopCache>);
inline tLoopCache& LoopCacheOf(tStackForItem& loop) {
    return *std::launder(reinterpret_cast<tLoopCache*>(loop.CompiledRoom));
}

// One statement. An If's THEN statement is the next one in the line's list.
struct tStmt {
    tStmtKind Kind = tStmtKind::Reading;
    bool Gosub = false;              // On: ON ... GOSUB
    bool HasStep = false;            // For
    uint16_t Pos = 0;                // Reading: where the statement starts; For, On, Print: after the keyword
    uint16_t Var = 0;                // Let, For, On: the variable
    uint16_t Expr[3] = {0, 0, 0};    // Let, If: [0]; For: start, end, step
    uint16_t Line = 0;               // Goto, Gosub: the target
    tVariableProperties Prop = kVarPropNone;
    uint16_t ListFirst = 0, ListCount = 0;  // Print: expressions; On: line slots (in List)
    // Where Expr[0] and Var lead, set once the line is complete, so that
    // the usual statements reach them without an index.
    const tExpr* E = nullptr;
    tVarSlot* V = nullptr;
    // What the usual statements read first, kept in the statement itself:
    // each read of a line's run then follows one pointer fewer. E's root
    // and test; V's value when V is writable (its Writable, renewed with
    // the slots); the jump's target (Goto, Gosub: a copy of Line's slot;
    // IfGoto: of the Goto's after it).
    const tNode* Root = nullptr;
    tTestFn Test = nullptr;
    tNumberCell* To = nullptr;
    mutable tLineSlot Slot;
};

// What a compiled line is made of besides its statements; the compiler
// builds them, and the line's form takes them over with their buffers, so
// that what points into them stays valid.
struct tLineParts {
    std::vector<tNode> Nodes;
    std::vector<tExpr> Exprs;
    std::vector<tVarSlot> Vars;
    std::vector<tLineSlot> Lines;
    std::vector<std::string> Strings;
    std::vector<uint16_t> List;
};

// Not copyable (its base is not): its nodes point into its own vectors.
// Its statements follow it in the same block, so that a line's run reaches
// its first statement from the line's form with no pointer of its own
// (aligned for them: its size is then a multiple of their alignment).
struct alignas(tStmt) tLineCode final : tLineCodeBase, tLineParts {
    // A form with the parts given and a copy of each statement.
    static tLineCode* Make(tLineParts&& parts, const std::vector<tStmt>& stmts);
    ~tLineCode() override;
    // The block is the one Make took.
    static void operator delete(void* block) { ::operator delete(block); }

    tStmt* Stmts() { return std::launder(reinterpret_cast<tStmt*>(this + 1)); }
    const tStmt* Stmts() const { return std::launder(reinterpret_cast<const tStmt*>(this + 1)); }
    std::size_t StmtCount() const { return fStmtCount; }

private:
    tLineCode() = default;
    std::size_t fStmtCount = 0;
};
static_assert(sizeof(tLineCode) % alignof(tStmt) == 0 && alignof(tLineCode) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

// Compiles a stored line; never reports and never fails (what it cannot
// compile runs by the reading path).
tLineCodePtr CompileLine(const tProgramLine& line);

// Runs a stored line through its compiled form, compiling it first when
// needed, and hands back its successor: the stored line the run goes to
// when the line changed nothing but variables and the loop and return
// stacks (the cursor still stands on it), else null for the successor the
// executor holds. The line's code may be freed by what it runs (LOAD, NEW),
// so nothing of it is touched after the statement that did so.
class tcStatement;
tProgramLine* RunCompiledLine(tProgramLine& line, tcStatement& executor);

// True unless compiled code is switched off for this session (tests compare
// both ways); read once at start-up.
extern bool gCompileLines;
