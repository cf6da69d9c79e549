// The functions of compiled expression nodes, one per operation and operand
// form: in the extended type (NumFn, StrFn) and, for whole numbers, in 64-bit
// integers (WholeFn); what they refuse goes to the reading path.
#include "platform/real.h"
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "compile/linecode.h"
#include "compile/nodes.h"
#include "diagnostics/func.h"
#include "expression/operations.h"
#include "platform/numconv.h"

bool gTreeFault = false;
tBasicString80 gTreeString;

namespace {

// The functions of the nodes. A number operand is a node (its function is
// called), a variable (read here) or a literal; each combination is its own
// function, so that nothing is decided at run time but the node to call.
template <tOperandForm F>
[[gnu::always_inline]] inline tReal LeftOf(const tNode& n) {
    if constexpr (F == form_Node) return n.L->NumFn(*n.L);
    else return n.LNum->Value();
}
template <tOperandForm F>
[[gnu::always_inline]] inline tReal RightOf(const tNode& n) {
    if constexpr (F == form_Node) return n.R->NumFn(*n.R);
    else if constexpr (F == form_Var) return n.RNum->Value();
    else if constexpr (F == form_ConstD) return n.NumD;
    else return n.Num;
}
// Both operands. A right operand node runs first when the left one is a
// variable: nothing changes a variable while a tree runs, and the call
// then finds no value in the floating-point registers, which it would
// have to keep in memory across the call in the 80-bit form.
template <tOperandForm LF, tOperandForm RF>
[[gnu::always_inline]] inline void OperandsOf(const tNode& n, tReal& left, tReal& right) {
    if constexpr (LF == form_Var && RF == form_Node) {
        right = RightOf<RF>(n);
        left = LeftOf<LF>(n);
    } else {
        left = LeftOf<LF>(n);
        right = RightOf<RF>(n);
    }
}

// The same operands in integers (see tWhole). A literal right operand is
// taken in integers only where it is a whole number (WholeNum); a node
// with another literal is NotWhole.
constexpr tWhole kNoWhole{0, false};
tWhole NotWhole(const tNode&) { return kNoWhole; }
[[gnu::noinline]] tWhole DecodeCell(const tNumberCell& c) {
    tWhole w;
    w.Ok = WholeOfReal(c, w.V);
    return w;
}
[[gnu::always_inline]] inline tWhole CellWhole(const tNumberCell& c) {
    if (c.IsWhole) [[likely]]
        return {c.Whole, true};
    return DecodeCell(c);
}
// Whether the node's variable operands hold whole numbers: the marks of
// their cells, or out of line their extended values read as integers
// (which marks them for the next reads). Checked before the operands are
// read (LeftWhole, RightWhole).
template <tOperandForm LF, tOperandForm RF>
[[gnu::noinline]] bool SettleCells(const tNode& n) {
    int64_t v;
    if constexpr (LF == form_Var)
        if (!n.LNum->IsWhole && !WholeOfReal(*n.LNum, v)) return false;
    if constexpr (RF == form_Var)
        if (!n.RNum->IsWhole && !WholeOfReal(*n.RNum, v)) return false;
    return true;
}
template <tOperandForm LF, tOperandForm RF>
[[gnu::always_inline]] inline bool CellsMarked(const tNode& n) {
    bool marked = true;
    if constexpr (LF == form_Var) marked = n.LNum->IsWhole;
    if constexpr (RF == form_Var) marked = marked & n.RNum->IsWhole;
    return marked;
}
// A node's integer function again once its cells are settled: out of
// line, so that the usual way keeps no registers for it.
template <tWholeFn F, tOperandForm LF, tOperandForm RF>
[[gnu::noinline]] tWhole AfterSettling(const tNode& n) {
    if (!SettleCells<LF, RF>(n)) return kNoWhole;
    return F(n);
}
template <tOperandForm F>
[[gnu::always_inline]] inline tWhole LeftWhole(const tNode& n) {
    if constexpr (F == form_Node) return n.L->WholeFn(*n.L);
    else return {n.LNum->Whole, true};
}
template <tOperandForm F>
[[gnu::always_inline]] inline tWhole RightWhole(const tNode& n) {
    if constexpr (F == form_Node) return n.R->WholeFn(*n.R);
    else if constexpr (F == form_Var) return {n.RNum->Whole, true};
    else return {n.WholeNum, true};
}
// A node whose value is made in the extended type (a function, len, asc,
// pos) and taken in integers when it is a whole number.
tWhole FromNumber(const tNode& n) {
    const tReal r = n.NumFn(n);
    tWhole w;
    w.Ok = WholeOfBits(&r, w.V);
    return w;
}
// The operands as fractions (see tFrac); a literal right operand was read
// as one when the line was compiled (FracNum, FracShift), and a node with
// another literal is NotFraction.
constexpr tFrac kNoFrac{0, kFractionNotMade};
tFrac NotFraction(const tNode&) { return kNoFrac; }
[[gnu::always_inline]] inline tFrac CellFraction(const tNumberCell& c) {
    if (c.IsWhole) [[likely]]
        return {c.Whole, 0};
    int64_t v;
    int s;
    if (!FractionOfBits(&c.Ext, v, s)) return kNoFrac;
    return {v, s};
}
template <tOperandForm F>
[[gnu::always_inline]] inline tFrac LeftFraction(const tNode& n) {
    if constexpr (F == form_Node) return n.L->FracFn(*n.L);
    else return CellFraction(*n.LNum);
}
template <tOperandForm F>
[[gnu::always_inline]] inline tFrac RightFraction(const tNode& n) {
    if constexpr (F == form_Node) return n.R->FracFn(*n.R);
    else if constexpr (F == form_Var) return CellFraction(*n.RNum);
    else return {n.FracNum, n.FracShift};
}
// A node with no fraction way of its own (mod, a comparison, a function):
// its value as a whole number, where it is one.
tFrac WholeAsFraction(const tNode& n) {
    // Its own fault refuses the value; one from before (a comparison's
    // operands made inside a larger tree) stays raised.
    const bool before = gTreeFault;
    gTreeFault = false;
    const tWhole w = n.WholeFn(n);
    const bool faulted = gTreeFault;
    gTreeFault = before || faulted;
    return {w.V, w.Ok && !faulted ? 0 : kFractionNotMade};
}
// V << d within 64 bits (d <= kMaxFractionShift), for bringing two
// fractions to one shift.
[[gnu::always_inline]] inline bool ShiftedLeft(int64_t v, int64_t d, int64_t& out) {
    out = static_cast<int64_t>(static_cast<uint64_t>(v) << d);
    return (out >> d) == v;
}
[[gnu::always_inline]] inline tReal NumberAt(const tNode* n) { return n->NumFn(*n); }
[[gnu::always_inline]] inline void StringAt(const tNode* n, tBasicString80& out) {
    n->StrFn(*n, out);
}

// The two-operand number operators, each with its operator byte fixed (no
// switch on the operator at run time). They compute what NumberOperation
// computes, the same processor operation on the same operands; only their
// test of the result is narrower (see below), and whatever it refuses goes
// to the reading path, which uses NumberOperation itself.
template <uint8_t Op>
struct tArithmetic {
    template <tOperandForm LF, tOperandForm RF>
    static tReal Fn(const tNode& n) {
        tReal left, right;
        OperandsOf<LF, RF>(n, left, right);
        tReal r;
        if constexpr (Op == '+') {
            r = left + right;
        } else if constexpr (Op == '-') {
            r = left - right;
        } else if constexpr (Op == '*') {
            r = left * right;
        } else {
            static_assert(Op == '/');
            if (right == 0) return Fault();
            r = left / right;
        }
        // Within the doubles' range the result is finite; beyond it (rare,
        // finite or not) the reading path evaluates the expression and
        // gives the value or the report. The bound loads as a double, which
        // the processor reads faster than an 80-bit constant.
        if (!(std::fabs(r) <= static_cast<tReal>(DBL_MAX))) return Fault();
        return r;
    }
    // In integers: +, - and * of whole numbers are exact while the result
    // fits 64 bits, / when it leaves no remainder. What the extended type
    // makes -0 of (a zero product or quotient with a negative operand) and
    // what overflows is left to it.
    template <tOperandForm LF, tOperandForm RF>
    static tWhole W(const tNode& n) {
        if (!CellsMarked<LF, RF>(n)) [[unlikely]]
            return AfterSettling<&W<LF, RF>, LF, RF>(n);
        const tWhole l = LeftWhole<LF>(n);
        if (!l.Ok) [[unlikely]]
            return kNoWhole;
        const tWhole r = RightWhole<RF>(n);
        if (!r.Ok) [[unlikely]]
            return kNoWhole;
        int64_t v;
        if (!Exact(l.V, r.V, v)) return kNoWhole;
        return {v, true};
    }
    // Division by a literal that is not 0 (a 0 keeps Fn, which faults)
    // needs no test of the divisor.
    template <tOperandForm LF, tOperandForm RF>
    static tReal ByLiteral(const tNode& n) {
        static_assert(Op == '/');
        const tReal r = LeftOf<LF>(n) / RightOf<RF>(n);
        if (!(std::fabs(r) <= static_cast<tReal>(DBL_MAX))) return Fault();
        return r;
    }
    // In integers, division by a literal 2^k (Whole holds k): exact when
    // the k low bits are 0, and then the shift.
    template <tOperandForm LF, tOperandForm RF>
    static tWhole ByPowerOfTwo(const tNode& n) {
        static_assert(Op == '/');
        if (!CellsMarked<LF, RF>(n)) [[unlikely]]
            return AfterSettling<&ByPowerOfTwo<LF, RF>, LF, RF>(n);
        const tWhole l = LeftWhole<LF>(n);
        if (!l.Ok || (l.V & (n.WholeNum - 1)) != 0) [[unlikely]]
            return kNoWhole;
        return {l.V >> n.Whole, true};
    }
    // As fractions: a sum or difference at the larger shift, a product at
    // the sum of the shifts, exact while V stays within 64 bits and the
    // shift within kMaxFractionShift; the extended type rounds nothing
    // then. A zero product with a negative operand (-0) is left to it. A
    // quotient only by a literal 2^k (FracShift holds k), whose operand
    // then has k more bits below the point.
    template <tOperandForm LF, tOperandForm RF>
    static tFrac F(const tNode& n) {
        const tFrac l = LeftFraction<LF>(n);
        if constexpr (Op == '/') return Apply<true>(n, l, kNoFrac);
        else return Apply<RF == form_Const || RF == form_ConstD>(n, l, RightFraction<RF>(n));
    }
    // The operation on two fractions, either of them perhaps not made (an
    // S beyond kMaxFractionShift, which each operation's own test of the
    // shifts refuses); for a quotient r is not used. ByLiteral: r is the
    // node's literal.
    template <bool ByLiteral>
    [[gnu::always_inline]] static tFrac Apply(const tNode& n, tFrac l, tFrac r) {
        if constexpr (Op == '/') {
            const int64_t s = l.S + n.FracShift;
            if (s > kMaxFractionShift) [[unlikely]]
                return kNoFrac;
            return {l.V, s};
        } else if constexpr (Op == '*') {
            int64_t v;
            const int64_t s = l.S + r.S;
            if (!Exact(l.V, r.V, v) || s > kMaxFractionShift) [[unlikely]]
                return kNoFrac;
            return {v, s};
        } else {
            int64_t a = l.V, b = r.V, v;
            int64_t s = l.S;
            if constexpr (ByLiteral) {
                // A literal brought to the operand's shift: it has FracRoom
                // bits to spare, known when compiled (an operand not made
                // has more than any).
                if (const int64_t d = l.S - r.S; d >= 0) [[likely]] {
                    if (d > n.FracRoom) [[unlikely]]
                        return kNoFrac;
                    b = static_cast<int64_t>(static_cast<uint64_t>(b) << d);
                } else {
                    if (!ShiftedLeft(l.V, -d, a)) [[unlikely]]
                        return kNoFrac;
                    s = r.S;
                }
            } else {
                // Each S is a shift or kFractionNotMade: either one not made.
                if ((l.S | r.S) >= kFractionNotMade) [[unlikely]]
                    return kNoFrac;
                if (l.S != r.S) {
                    if (l.S < r.S ? !ShiftedLeft(l.V, r.S - l.S, a) : !ShiftedLeft(r.V, l.S - r.S, b)) [[unlikely]]
                        return kNoFrac;
                    s = l.S > r.S ? l.S : r.S;
                }
            }
            if (!Exact(a, b, v)) [[unlikely]]
                return kNoFrac;
            return {v, s};
        }
    }
    [[gnu::always_inline]] static bool Exact(int64_t a, int64_t b, int64_t& v) {
        if constexpr (Op == '+') {
            return !__builtin_add_overflow(a, b, &v);
        } else if constexpr (Op == '-') {
            return !__builtin_sub_overflow(a, b, &v);
        } else if constexpr (Op == '*') {
            return !__builtin_mul_overflow(a, b, &v) && (v != 0 || (a >= 0 && b >= 0));
        } else {
            if (b == 0 || (b == -1 && a == INT64_MIN) || a % b != 0) return false;
            v = a / b;
            return v != 0 || b > 0;
        }
    }
};
// mod, and, or and xor on whole 32-bit operands. A literal right operand
// was rounded when the line was compiled (Whole): the builder folds only
// literals that fit. mod divides in 32 bits: b = -1 is the one divisor whose
// quotient can overflow, and every remainder by it is 0. The operands are
// pure, so a value that the quick rounding leaves to the general one is
// simply made again out of line.
template <uint8_t Op>
struct tInteger {
    static tReal Apply(int32_t a, int32_t b) {
        if constexpr (Op == tsc_Mod) {
            if (b == 0) return Fault();
            return b == -1 ? 0 : a % b;
        } else if constexpr (Op == tsc_And) {
            return a & b;
        } else if constexpr (Op == tsc_Or) {
            return a | b;
        } else {
            return a ^ b;
        }
    }
    template <tOperandForm LF, tOperandForm RF>
    [[gnu::noinline]] static tReal General(const tNode& n) {
        int32_t a, b;
        if (!RoundToInt32(LeftOf<LF>(n), a)) return Fault();
        if constexpr (RF == form_Const || RF == form_ConstD) {
            b = n.Whole;
        } else if (!RoundToInt32(RightOf<RF>(n), b)) {
            return Fault();
        }
        return Apply(a, b);
    }
    template <tOperandForm LF, tOperandForm RF>
    static tReal Fn(const tNode& n) {
        int32_t a, b;
        if (!RoundToInt32Quick(LeftOf<LF>(n), a)) [[unlikely]]
            return General<LF, RF>(n);
        if constexpr (RF == form_Const || RF == form_ConstD) {
            b = n.Whole;
        } else if (!RoundToInt32Quick(RightOf<RF>(n), b)) [[unlikely]] {
            return General<LF, RF>(n);
        }
        return Apply(a, b);
    }
    // In integers: whole operands within 32 bits (a literal was rounded
    // when the line was compiled); the rest, and mod 0, the extended way.
    static constexpr bool kRoundsLiteral = true;
    template <tOperandForm LF, tOperandForm RF>
    static tWhole W(const tNode& n) {
        if (!CellsMarked<LF, RF>(n)) [[unlikely]]
            return AfterSettling<&W<LF, RF>, LF, RF>(n);
        const tWhole l = LeftWhole<LF>(n);
        if (!l.Ok || l.V != static_cast<int32_t>(l.V)) [[unlikely]]
            return kNoWhole;
        int64_t b;
        if constexpr (RF == form_Const || RF == form_ConstD) {
            b = n.Whole;
        } else {
            const tWhole r = RightWhole<RF>(n);
            if (!r.Ok || r.V != static_cast<int32_t>(r.V)) [[unlikely]]
                return kNoWhole;
            b = r.V;
        }
        int64_t v;
        if (!Exact32(static_cast<int32_t>(l.V), static_cast<int32_t>(b), v)) return kNoWhole;
        return {v, true};
    }
    [[gnu::always_inline]] static bool Exact32(int32_t a, int32_t b, int64_t& v) {
        if constexpr (Op == tsc_Mod) {
            // 0 and -1 in one test: no remainder by 0, every one by -1 is 0.
            if (static_cast<uint32_t>(b) + 1u <= 1u) [[unlikely]] {
                v = 0;
                return b != 0;
            }
            v = a % b;
        } else if constexpr (Op == tsc_And) {
            v = a & b;
        } else if constexpr (Op == tsc_Or) {
            v = a | b;
        } else {
            v = a ^ b;
        }
        return true;
    }
};
// A comparison of whole numbers in integers: what RelationHolds gives for
// their exact extended values.
template <uint8_t Op>
[[gnu::always_inline]] inline bool WholeRelation(int64_t left, int64_t right) {
    if constexpr (Op == '=') return left == right;
    else if constexpr (Op == '<') return left < right;
    else if constexpr (Op == '>') return left > right;
    else if constexpr (Op == tsc_LessEqual) return left <= right;
    else if constexpr (Op == tsc_GreaterEqual) return left >= right;
    else return left != right;
}
template <uint8_t Op>
struct tComparison {
    template <tOperandForm LF, tOperandForm RF>
    static bool Test(const tNode& n) {
        if (TryWhole(n)) {
            if (!CellsMarked<LF, RF>(n)) [[unlikely]]
                return TestAfterSettling<LF, RF>(n);
            const tWhole l = LeftWhole<LF>(n);
            if (l.Ok) [[likely]] {
                const tWhole r = RightWhole<RF>(n);
                if (r.Ok) [[likely]] {
                    CountWholeRoot();
                    return WholeRelation<Op>(l.V, r.V);
                }
            }
            n.WholeSkip = kWholeRetry;
        }
        return NotWholeTest<LF, RF>(n);
    }
    // The test where the integer way was not taken: as fractions, else
    // the extended way.
    template <tOperandForm LF, tOperandForm RF>
    [[gnu::always_inline]] static bool NotWholeTest(const tNode& n) {
        if (n.FracSkip != kNever) [[unlikely]]
            if (const int holds = FractionTest(n); holds >= 0) return holds;
        return ExtendedTest<LF, RF>(n);
    }
    // Operands that are fractions, compared at the larger shift (the
    // extended values are exactly these): 1 or 0; -1 when they are not
    // (or not tried now: its tries are counted as a root's), for the
    // extended way. One function for every form of operands.
    [[gnu::noinline]] static int FractionTest(const tNode& n) {
        if (n.FracSkip != 0) {
            --n.FracSkip;
            return -1;
        }
        const tFrac l = n.LNumVar ? CellFraction(*n.LNum) : n.L->FracFn(*n.L);
        const tFrac r = n.RNumVar ? CellFraction(*n.RNum) : n.R ? n.R->FracFn(*n.R) : tFrac{n.FracNum, n.FracShift};
        int64_t a = l.V, b = r.V;
        bool made = (l.S | r.S) < kFractionNotMade;
        if (made && l.S != r.S)
            made = l.S < r.S ? ShiftedLeft(l.V, r.S - l.S, a) : ShiftedLeft(r.V, l.S - r.S, b);
        if (!made) {
            FractionFailed(n);
            return -1;
        }
        n.FracLastOk = true;
#ifndef NDEBUG
        gFractionRoots += (l.S | r.S) != 0 ? 1 : 0;
#endif
        return WholeRelation<Op>(a, b) ? 1 : 0;
    }
    template <tOperandForm LF, tOperandForm RF>
    static bool ExtendedTest(const tNode& n) {
        tReal left, right;
        OperandsOf<LF, RF>(n, left, right);
        return RelationHolds(Op, left, right);
    }
    template <tOperandForm LF, tOperandForm RF>
    [[gnu::noinline]] static bool TestAfterSettling(const tNode& n) {
        if (!SettleCells<LF, RF>(n)) return NotWholeTest<LF, RF>(n);
        return Test<LF, RF>(n);
    }
    template <tOperandForm LF, tOperandForm RF>
    static tWhole W(const tNode& n) {
        if (!CellsMarked<LF, RF>(n)) [[unlikely]]
            return AfterSettling<&W<LF, RF>, LF, RF>(n);
        const tWhole l = LeftWhole<LF>(n);
        if (!l.Ok) [[unlikely]]
            return kNoWhole;
        const tWhole r = RightWhole<RF>(n);
        if (!r.Ok) [[unlikely]]
            return kNoWhole;
        return {WholeRelation<Op>(l.V, r.V) ? 1 : 0, true};
    }
    template <tOperandForm LF, tOperandForm RF>
    static tReal Fn(const tNode& n) {
        return Test<LF, RF>(n) ? 1 : 0;
    }
};
using AddNode = tArithmetic<'+'>;
using SubNode = tArithmetic<'-'>;
using MulNode = tArithmetic<'*'>;
using DivNode = tArithmetic<'/'>;
using ModNode = tInteger<tsc_Mod>;
using AndNode = tInteger<tsc_And>;
using OrNode = tInteger<tsc_Or>;
using XorNode = tInteger<tsc_Xor>;
using EqNode = tComparison<'='>;
using LtNode = tComparison<'<'>;
using GtNode = tComparison<'>'>;
using LeNode = tComparison<tsc_LessEqual>;
using GeNode = tComparison<tsc_GreaterEqual>;
using NeNode = tComparison<tsc_NotEqual>;

// A comparison fused with an operand that is an operator node (+, -, *,
// mod) over a variable and a variable or literal (D * D > N, N mod D = 0,
// and on the right beside a variable, N > D * D): both
// made in integers in one function, with no call of the operand's node.
// What it does not take (a cell not marked whole, an overflow, an operand
// beyond 32 bits for mod, a root that is skipping its integer tries) goes
// to the plain test, which then decides exactly as it does unfused.
template <uint8_t Op>
constexpr bool kOn32Bits = Op == tsc_Mod || Op == tsc_And || Op == tsc_Or || Op == tsc_Xor;
// Whether both whole numbers are within 32 bits, in one test.
[[gnu::always_inline]] inline bool Within32(int64_t a, int64_t b) {
    constexpr uint64_t kHalf = uint64_t{1} << 31;
    return ((static_cast<uint64_t>(a) + kHalf) | (static_cast<uint64_t>(b) + kHalf)) >> 32 == 0;
}
// The operand node's value from its cells' integers (their marks checked
// by the caller).
template <uint8_t Op, bool RightVar>
[[gnu::always_inline]] inline bool FusedOperand(const tNode& c, int64_t& v) {
    const int64_t a = c.LNum->Whole;
    if constexpr (kOn32Bits<Op>) {
        const int64_t b = RightVar ? c.RNum->Whole : c.Whole;
        if (!Within32(a, b)) [[unlikely]]
            return false;
        return tInteger<Op>::Exact32(static_cast<int32_t>(a), static_cast<int32_t>(b), v);
    } else {
        return tArithmetic<Op>::Exact(a, RightVar ? c.RNum->Whole : c.WholeNum, v);
    }
}
// The node's other operand beside the fused one: on the right a variable
// or a literal; on the left (the fused operand on the right) a variable.
template <bool OnRight, tOperandForm OF>
[[gnu::always_inline]] inline const tNode& FusedChild(const tNode& n) {
    return OnRight ? *n.R : *n.L;
}
template <bool OnRight, tOperandForm OF>
[[gnu::always_inline]] inline unsigned OtherMarked(const tNode& n) {
    if constexpr (OnRight) return n.LNum->IsWhole;
    else if constexpr (OF == form_Var) return n.RNum->IsWhole;
    else return 1;
}
template <bool OnRight, tOperandForm OF, bool Rounded>
[[gnu::always_inline]] inline int64_t OtherWhole(const tNode& n) {
    if constexpr (OnRight) return n.LNum->Whole;
    else if constexpr (OF == form_Var) return n.RNum->Whole;
    else if constexpr (Rounded) return n.Whole;
    else return n.WholeNum;
}
// The plain test, out of line so that the fused one keeps no registers
// for it and reaches it by a jump.
template <uint8_t Cmp, bool OnRight, tOperandForm OF>
[[gnu::noinline]] bool UnfusedTest(const tNode& n) {
    if constexpr (OnRight) return tComparison<Cmp>::template Test<form_Var, form_Node>(n);
    else return tComparison<Cmp>::template Test<form_Node, OF>(n);
}
template <uint8_t Cmp, uint8_t Op, bool RightVar, bool OnRight, tOperandForm OF>
bool FusedComparison(const tNode& n) {
    const tNode& c = FusedChild<OnRight, OF>(n);
    // Every cell's mark in one test. With every cell whole the integers
    // decide exactly whatever the root's count of skips says (that count
    // spares the plain test a try that cannot be made).
    unsigned marked = c.LNum->IsWhole & OtherMarked<OnRight, OF>(n);
    if constexpr (RightVar) marked &= c.RNum->IsWhole;
    if (marked) [[likely]] {
        int64_t v;
        if (FusedOperand<Op, RightVar>(c, v)) [[likely]] {
            CountWholeRoot();
            const int64_t other = OtherWhole<OnRight, OF, false>(n);
            return OnRight ? WholeRelation<Cmp>(other, v) : WholeRelation<Cmp>(v, other);
        }
    }
    return UnfusedTest<Cmp, OnRight, OF>(n);
}
// The same for an operator node over such an operand node and a variable
// or literal (K mod 3 + 1, I * J mod 7, S + I * J), as its integer
// function: at the root of an assignment and inside a larger tree alike.
// With every cell marked, what it refuses the plain function refuses too;
// a cell not marked goes to the plain function, which settles it.
template <uint8_t Op, bool OnRight, tOperandForm OF>
[[gnu::noinline]] tWhole UnfusedWhole(const tNode& n) {
    constexpr tOperandForm kLeft = OnRight ? form_Var : form_Node, kRight = OnRight ? form_Node : OF;
    if constexpr (kOn32Bits<Op>) return tInteger<Op>::template W<kLeft, kRight>(n);
    else return tArithmetic<Op>::template W<kLeft, kRight>(n);
}
template <uint8_t Op, uint8_t COp, bool RightVar, bool OnRight, tOperandForm OF>
tWhole FusedWhole(const tNode& n) {
    const tNode& c = FusedChild<OnRight, OF>(n);
    unsigned marked = c.LNum->IsWhole & OtherMarked<OnRight, OF>(n);
    if constexpr (RightVar) marked &= c.RNum->IsWhole;
    if (!marked) [[unlikely]]
        return UnfusedWhole<Op, OnRight, OF>(n);
    int64_t f, v;
    if (!FusedOperand<COp, RightVar>(c, f)) [[unlikely]]
        return kNoWhole;
    const int64_t other = OtherWhole<OnRight, OF, kOn32Bits<Op>>(n);
    const int64_t l = OnRight ? other : f, r = OnRight ? f : other;
    if constexpr (kOn32Bits<Op>) {
        if (!Within32(l, r) || !tInteger<Op>::Exact32(static_cast<int32_t>(l), static_cast<int32_t>(r), v))
            [[unlikely]]
            return kNoWhole;
    } else {
        if (!tArithmetic<Op>::Exact(l, r, v)) [[unlikely]]
            return kNoWhole;
    }
    return {v, true};
}
// Whether `operand` is the integer function of an operator node of type
// Child over a variable and a variable (2) or a literal (1), or neither (0).
template <class Child>
int OperandOver(tWholeFn operand) {
    if (operand == &Child::template W<form_Var, form_Var>) return 2;
    if (operand == &Child::template W<form_Var, form_Const> || operand == &Child::template W<form_Var, form_ConstD>)
        return 1;
    return 0;
}
// The fused function (a test, or an integer function) of a node whose
// fused operand has integer function `operand`, of operation COp; false
// when that operand is not an operator node over a variable.
template <template <uint8_t, bool> class Make, uint8_t COp, class Child, class Fn>
bool FuseOver(tWholeFn operand, Fn& fn) {
    const int over = OperandOver<Child>(operand);
    if (over == 0) return false;
    fn = over == 2 ? Make<COp, true>::kFn : Make<COp, false>::kFn;
    return true;
}
template <template <uint8_t, bool> class Make, class Fn>
void FuseOverAny(tWholeFn operand, Fn& fn) {
    // Not a quotient: seldom whole, and by a power of two a shift already.
    FuseOver<Make, '+', AddNode>(operand, fn) || FuseOver<Make, '-', SubNode>(operand, fn) ||
        FuseOver<Make, '*', MulNode>(operand, fn) || FuseOver<Make, tsc_Mod, ModNode>(operand, fn);
}
// The fused functions of one kind of node, for each kind of fused operand.
// A literal that a double holds is taken as any literal (its extended
// value is the same), so that there are fewer functions.
constexpr tOperandForm AnyLiteral(tOperandForm f) { return f == form_ConstD ? form_Const : f; }
template <uint8_t Op, bool OnRight, tOperandForm OF>
struct tMakeWhole {
    template <uint8_t COp, bool RightVar>
    struct M {
        static constexpr tWholeFn kFn = &FusedWhole<Op, COp, RightVar, OnRight, AnyLiteral(OF)>;
    };
};
template <uint8_t Cmp, bool OnRight, tOperandForm OF>
struct tMakeTest {
    template <uint8_t COp, bool RightVar>
    struct M {
        static constexpr tTestFn kFn = &FusedComparison<Cmp, COp, RightVar, OnRight, AnyLiteral(OF)>;
    };
};
template <uint8_t Op, class Node, bool OnRight, tOperandForm OF>
bool FuseWholeWith(tNode& n) {
    constexpr tOperandForm kLeft = OnRight ? form_Var : form_Node, kRight = OnRight ? form_Node : OF;
    if (n.WholeFn != &Node::template W<kLeft, kRight>) return false;
    FuseOverAny<tMakeWhole<Op, OnRight, OF>::template M>(OnRight ? n.R->WholeFn : n.L->WholeFn, n.WholeFn);
    return true;
}
template <uint8_t Op, class Node>
bool FuseWhole(tNode& n) {
    return FuseWholeWith<Op, Node, false, form_Var>(n) || FuseWholeWith<Op, Node, false, form_Const>(n) ||
           FuseWholeWith<Op, Node, false, form_ConstD>(n) || FuseWholeWith<Op, Node, true, form_Var>(n);
}
template <uint8_t Cmp, bool OnRight, tOperandForm OF>
bool FuseWith(const tNode& root, tTestFn& test) {
    constexpr tOperandForm kLeft = OnRight ? form_Var : form_Node, kRight = OnRight ? form_Node : OF;
    if (test != &tComparison<Cmp>::template Test<kLeft, kRight>) return false;
    FuseOverAny<tMakeTest<Cmp, OnRight, OF>::template M>(OnRight ? root.R->WholeFn : root.L->WholeFn, test);
    return true;
}
template <uint8_t Cmp>
bool FuseComparison(const tNode& root, tTestFn& test) {
    return FuseWith<Cmp, false, form_Var>(root, test) || FuseWith<Cmp, false, form_Const>(root, test) ||
           FuseWith<Cmp, false, form_ConstD>(root, test) || FuseWith<Cmp, true, form_Var>(root, test);
}

// An operator node (+, -, *, / by 2^k) with a literal right operand over
// another such node, as fractions in one function (K / 2 * 3, X * 0.5 + 1):
// the inner node's operand is a variable or a node, whose function is
// called. What either step refuses the unfused functions refuse too.
template <uint8_t Op, uint8_t COp, tOperandForm CL>
tFrac FusedFraction(const tNode& n) {
    const tNode& c = *n.L;
    const tFrac x = LeftFraction<CL>(c);
    const tFrac y = tArithmetic<COp>::template Apply<true>(c, x, {c.FracNum, c.FracShift});
    return tArithmetic<Op>::template Apply<true>(n, y, {n.FracNum, n.FracShift});
}
template <uint8_t Op, uint8_t COp>
bool FuseFractionOver(tNode& n) {
    const tFracFn child = n.L->FracFn;
    if (child == &tArithmetic<COp>::template F<form_Var, form_Const>)
        n.FracFn = &FusedFraction<Op, COp, form_Var>;
    else if (child == &tArithmetic<COp>::template F<form_Node, form_Const>)
        n.FracFn = &FusedFraction<Op, COp, form_Node>;
    else
        return false;
    return true;
}
template <uint8_t Op>
bool FuseFractionWith(tNode& n) {
    if (n.FracFn != &tArithmetic<Op>::template F<form_Node, form_Const>) return false;
    FuseFractionOver<Op, '+'>(n) || FuseFractionOver<Op, '-'>(n) || FuseFractionOver<Op, '*'>(n) ||
        FuseFractionOver<Op, '/'>(n);
    return true;
}

struct NumConstNode {
    static tReal Fn(const tNode& n) { return n.Num; }
    static tReal FnD(const tNode& n) { return n.NumD; }
    static tWhole W(const tNode& n) { return {n.WholeNum, true}; }
    static tWholeFn WholeFor(tNode& node, tOperandForm) {
        return WholeOfBits(&node.Num, node.WholeNum) ? &W : &NotWhole;
    }
    static tFrac F(const tNode& n) { return {n.FracNum, n.FracShift}; }
};
struct NumVarNode {
    static tReal Fn(const tNode& n) { return n.LNum->Value(); }
    static tWhole W(const tNode& n) { return CellWhole(*n.LNum); }
    static tWholeFn WholeFor(tNode&, tOperandForm) { return &W; }
    static tFrac F(const tNode& n) { return CellFraction(*n.LNum); }
};
struct NegNode {
    static tReal Fn(const tNode& n) { return -NumberAt(n.L); }
    // The negation of 0 is -0, and of -2^63 beyond 64 bits: both the
    // extended way.
    static tWhole W(const tNode& n) {
        const tWhole l = n.L->WholeFn(*n.L);
        if (!l.Ok || l.V == 0 || l.V == INT64_MIN) return kNoWhole;
        return {-l.V, true};
    }
    static tFrac F(const tNode& n) {
        const tFrac l = n.L->FracFn(*n.L);
        if (l.V == 0 || l.V == INT64_MIN) return kNoFrac;  // an operand not made stays so
        return {-l.V, l.S};
    }
    static tWholeFn WholeFor(tNode&, tOperandForm) { return &W; }
};
// A function of the arithmetic and trigonometric table: each code is a
// node function of its own, with its function and checks fixed.
// Its argument is a node or a variable.
template <uint8_t Code>
struct tMath {
    template <tOperandForm F>
    static tReal Fn(const tNode& n) {
        tReal r;
        if (MathFunctionOf<Code>(LeftOf<F>(n), r) != no_Error) return Fault();
        return r;
    }
};
// The node function of every code of the table; rnd and pi never make a
// node (rnd is not pure, pi is a literal).
template <uint8_t Code, tOperandForm F>
constexpr tNumFn MathNodeFunction() {
    if constexpr (Code == fn::Rnd || Code == fn::Pi) return nullptr;
    else return &tMath<Code>::template Fn<F>;
}
template <tOperandForm F, std::size_t... I>
constexpr std::array<tNumFn, sizeof...(I)> MathNodeFunctions(std::index_sequence<I...>) {
    return {MathNodeFunction<static_cast<uint8_t>(fn::FirstMath + I), F>()...};
}
// [0]: the argument is a node, [1]: a variable.
constexpr std::array<tNumFn, kMathFunctions.size()> kMathNodeFunctions[2] = {
    MathNodeFunctions<form_Node>(std::make_index_sequence<kMathFunctions.size()>()),
    MathNodeFunctions<form_Var>(std::make_index_sequence<kMathFunctions.size()>())};
// abs, int, round and sgn of a whole number in integers: int of a whole
// number is the number itself, and so is round's within 32 bits (beyond,
// round reports); abs of -2^63 leaves 64 bits. Anything else (an argument
// that is not whole) is made the extended way and taken when whole.
template <uint8_t Code, tOperandForm F>
tWhole MathWhole(const tNode& n) {
    tWhole w;
    if constexpr (F == form_Node) w = n.L->WholeFn(*n.L);
    else w = CellWhole(*n.LNum);
    if (!w.Ok) [[unlikely]]
        return FromNumber(n);
    if constexpr (Code == fn::Abs) {
        if (w.V == INT64_MIN) return kNoWhole;
        return {w.V < 0 ? -w.V : w.V, true};
    } else if constexpr (Code == fn::Sgn) {
        return {(w.V > 0) - (w.V < 0), true};
    } else if constexpr (Code == fn::Round) {
        if (w.V != static_cast<int32_t>(w.V)) return FromNumber(n);
        return w;
    } else {
        static_assert(Code == fn::Int);
        return w;
    }
}
struct MathNode {
    static tNumFn ForCode(uint8_t code, tOperandForm left) {
        return kMathNodeFunctions[left == form_Var ? 1 : 0][code - fn::FirstMath];
    }
    // The functions that give whole numbers of whole numbers (or always),
    // taken in integers when they do; the others never.
    static tWholeFn WholeFor(tNode& node, tOperandForm left) {
        const int l = left == form_Var ? 1 : 0;
        switch (node.Sub) {
            case fn::Abs: return l ? &MathWhole<fn::Abs, form_Var> : &MathWhole<fn::Abs, form_Node>;
            case fn::Int: return l ? &MathWhole<fn::Int, form_Var> : &MathWhole<fn::Int, form_Node>;
            case fn::Round: return l ? &MathWhole<fn::Round, form_Var> : &MathWhole<fn::Round, form_Node>;
            case fn::Sgn: return l ? &MathWhole<fn::Sgn, form_Var> : &MathWhole<fn::Sgn, form_Node>;
            case fn::Frac: return &FromNumber;
            default: return &NotWhole;
        }
    }
};
struct StrConstNode {
    static void Fn(const tNode& n, tBasicString80& out) { SetBStr80(out, *n.Text); }
};
struct StrVarNode {
    // The variable's value where it is kept (empty while it does not exist).
    static std::string_view Value(const tNode& n) {
        const tcVariableList::tVariableItem* item = n.LVar->Item;
        return item ? gVariableString->ItemValue(*item) : std::string_view();
    }
    static void Fn(const tNode& n, tBasicString80& out) { SetBStr80(out, Value(n)); }
};
// The value of a string operand: a variable's where it is kept (nothing
// assigns while a tree runs), anything else made in `buf`.
inline std::string_view StringViewAt(const tNode* n, tBasicString80& buf) {
    if (n->StrFn == &StrVarNode::Fn) return StrVarNode::Value(*n);
    StringAt(n, buf);
    return buf.view();
}
struct LenNode {
    static tReal Fn(const tNode& n) {
        tBasicString80 buf;
        return static_cast<tReal>(StringViewAt(n.L, buf).size());
    }
};
struct AscNode {
    static tReal Fn(const tNode& n) {
        tBasicString80 buf;
        const std::string_view s = StringViewAt(n.L, buf);
        if (s.empty()) return Fault();
        return static_cast<uint8_t>(s[0]);
    }
};
struct PosNode {
    static tReal Fn(const tNode& n) {
        tBasicString80 sBuf, fBuf;
        const std::string_view s = StringViewAt(n.L, sBuf);
        const std::string_view f = StringViewAt(n.R, fBuf);
        int32_t k;
        if (!RoundToInt32(NumberAt(n.X), k)) return Fault();
        return PosOccurrence(s, f, k);
    }
};
// The join; one past 80 characters is a fault (the reading path reports
// the overflow).
struct CatNode {
    static void Fn(const tNode& n, tBasicString80& out) {
        StringAt(n.L, out);
        tBasicString80 buf;
        const std::string_view right = StringViewAt(n.R, buf);
        if (out.Len + right.size() > kMaxBasicString) {
            Fault();
            return;
        }
        if (!right.empty()) std::memcpy(out.Str + out.Len, right.data(), right.size());
        out.Len += static_cast<uint32_t>(right.size());
    }
};
struct ChrNode {
    static void Fn(const tNode& n, tBasicString80& out) {
        int32_t c;
        if (!RoundToInt32(NumberAt(n.L), c) || c < 0 || c > 255) {
            Fault();
            return;
        }
        const char ch = static_cast<char>(c);
        SetBStr80(out, std::string_view(&ch, 1));
    }
};
struct WholeTextNode {
    static void Fn(const tNode& n, tBasicString80& out) {
        int32_t v;
        if (!RoundToInt32(NumberAt(n.L), v)) {
            Fault();
            return;
        }
        char buf[16];
        const std::string_view text = WholeNumberText(n.Sub, v, buf);
        const std::size_t len = text.size() < sizeof buf ? text.size() : sizeof buf;  // always the first
        std::memcpy(out.Str, text.data(), len);
        out.Len = static_cast<uint32_t>(len);
    }
};
struct PartNode {
    static void Fn(const tNode& n, tBasicString80& out) {
        const std::string_view whole = StringViewAt(n.L, out);
        const tReal first = NumberAt(n.R);
        const tReal count = n.X ? NumberAt(n.X) : first;
        std::string_view part, detail;
        if (SubString(n.Sub, whole, first, count, part, detail) != no_Error) {
            Fault();
            return;
        }
        SetBStr80(out, part);  // a part of a variable's value, or of out itself
    }
};

// A division by a literal: by a power of two the product with its
// reciprocal (the same real number, rounded once, and a product is quicker
// than a quotient) and in integers a shift; by any other literal but 0, a
// quotient without the test of the divisor.
void DivideByLiteral(tNode& node, int left, tOperandForm right) {
    if (node.Num == 0) return;
    static constexpr tNumFn kByLiteral[2][2] = {
        {&DivNode::ByLiteral<form_Node, form_Const>, &DivNode::ByLiteral<form_Node, form_ConstD>},
        {&DivNode::ByLiteral<form_Var, form_Const>, &DivNode::ByLiteral<form_Var, form_ConstD>}};
    node.NumFn = kByLiteral[left][right == form_ConstD ? 1 : 0];
    int exp = 0;
    if (right != form_ConstD || std::fabs(std::frexp(node.NumD, &exp)) != 0.5 || exp < -1020 || exp > 1020) return;
    static constexpr tNumFn kProduct[2] = {&MulNode::Fn<form_Node, form_ConstD>, &MulNode::Fn<form_Var, form_ConstD>};
    node.NumFn = kProduct[left];
    node.NumD = std::ldexp(node.NumD < 0 ? -1.0 : 1.0, 1 - exp);
    node.Num = static_cast<tReal>(node.NumD);
    // 2^k for k from 0 to 62: the shift in integers (WholeNum keeps the
    // literal, the divisor).
    if (node.WholeFn != &NotWhole && node.WholeNum > 0 && exp - 1 <= 62) {
        node.Whole = exp - 1;
        static constexpr tWholeFn kShift[2] = {&DivNode::ByPowerOfTwo<form_Node, form_ConstD>,
                                              &DivNode::ByPowerOfTwo<form_Var, form_ConstD>};
        node.WholeFn = kShift[left];
    }
}

// A node's fraction function: +, - and * of any operands, a quotient by a
// literal 2^k (k from 0 to kMaxFractionShift); anything else as its whole
// value. Read before a division by a literal replaces it by its reciprocal.
template <class Node>
void SetFraction(tNode& node, tOperandForm left, tOperandForm right) {
    node.FracFn = &WholeAsFraction;
    if constexpr (requires { &Node::FractionTest; }) {
        // A comparison: tested as fractions where its literal is one.
        int s = 0;
        node.FracTest = !(right == form_Const || right == form_ConstD) || FractionOfBits(&node.Num, node.FracNum, s);
        node.FracShift = static_cast<uint8_t>(s);
    }
    if constexpr (requires { &Node::template F<form_Node, form_Node>; }) {
        const bool literal = right == form_Const || right == form_ConstD;
        int64_t v = 0;
        int s = 0;
        if (literal && !FractionOfBits(&node.Num, v, s)) {
            node.FracFn = &NotFraction;
            return;
        }
        if constexpr (std::is_same_v<Node, DivNode>) {
            if (!literal || v <= 0 || s != 0 || !std::has_single_bit(static_cast<uint64_t>(v))) return;
            s = std::countr_zero(static_cast<uint64_t>(v));
            if (s > kMaxFractionShift) return;
        }
        node.FracNum = v;
        node.FracShift = static_cast<uint8_t>(s);
        // The shifts to the left that the literal takes within 64 bits.
        const int room = std::countl_zero(static_cast<uint64_t>(v < 0 ? ~v : v)) - 1;
        node.FracRoom = static_cast<uint8_t>(room < kMaxFractionShift ? room : kMaxFractionShift);
        static constexpr tFracFn kF[2][4] = {
            {&Node::template F<form_Node, form_Node>, &Node::template F<form_Node, form_Var>,
             &Node::template F<form_Node, form_Const>, &Node::template F<form_Node, form_Const>},
            {&Node::template F<form_Var, form_Node>, &Node::template F<form_Var, form_Var>,
             &Node::template F<form_Var, form_Const>, &Node::template F<form_Var, form_Const>}};
        node.FracFn = kF[left == form_Var ? 1 : 0][right];
    }
}

// The function of a node of each shape; a comparison's test too.
template <class Node>
tTestFn SetBinary(tNode& node, tOperandForm left, tOperandForm right) {
    static constexpr tWholeFn kW[2][4] = {
        {&Node::template W<form_Node, form_Node>, &Node::template W<form_Node, form_Var>,
         &Node::template W<form_Node, form_Const>, &Node::template W<form_Node, form_ConstD>},
        {&Node::template W<form_Var, form_Node>, &Node::template W<form_Var, form_Var>,
         &Node::template W<form_Var, form_Const>, &Node::template W<form_Var, form_ConstD>}};
    node.WholeFn = kW[left == form_Var ? 1 : 0][right];
    if constexpr (!requires { Node::kRoundsLiteral; })
        if ((right == form_Const || right == form_ConstD) && !WholeOfBits(&node.Num, node.WholeNum))
            node.WholeFn = &NotWhole;
    SetFraction<Node>(node, left, right);
    static constexpr tNumFn kFn[2][4] = {
        {&Node::template Fn<form_Node, form_Node>, &Node::template Fn<form_Node, form_Var>,
         &Node::template Fn<form_Node, form_Const>, &Node::template Fn<form_Node, form_ConstD>},
        {&Node::template Fn<form_Var, form_Node>, &Node::template Fn<form_Var, form_Var>,
         &Node::template Fn<form_Var, form_Const>, &Node::template Fn<form_Var, form_ConstD>}};
    const int l = left == form_Var ? 1 : 0;
    node.NumFn = kFn[l][right];
    if constexpr (std::is_same_v<Node, DivNode>)
        if (right == form_Const || right == form_ConstD) DivideByLiteral(node, l, right);
    if constexpr (requires { &Node::template Test<form_Node, form_Node>; }) {
        static constexpr tTestFn kTest[2][4] = {
            {&Node::template Test<form_Node, form_Node>, &Node::template Test<form_Node, form_Var>,
             &Node::template Test<form_Node, form_Const>, &Node::template Test<form_Node, form_ConstD>},
            {&Node::template Test<form_Var, form_Node>, &Node::template Test<form_Var, form_Var>,
             &Node::template Test<form_Var, form_Const>, &Node::template Test<form_Var, form_ConstD>}};
        return kTest[l][right];
    }
    return nullptr;
}
template <class Node>
tTestFn SetNumber(tNode& node, tOperandForm left, tOperandForm) {
    if constexpr (requires { &Node::FnD; })
        node.NumFn = left == form_ConstD ? &Node::FnD : &Node::Fn;
    else if constexpr (requires { Node::ForCode(node.Sub, left); })
        node.NumFn = Node::ForCode(node.Sub, left);
    else
        node.NumFn = &Node::Fn;
    if constexpr (requires { Node::WholeFor(node, left); })
        node.WholeFn = Node::WholeFor(node, left);
    else
        node.WholeFn = &FromNumber;  // len, asc, pos
    node.FracFn = &WholeAsFraction;
    if constexpr (std::is_same_v<Node, NumConstNode>) {
        int v;
        node.FracFn = FractionOfBits(&node.Num, node.FracNum, v) ? &Node::F : &NotFraction;
        node.FracShift = static_cast<uint8_t>(v);
    } else if constexpr (requires { &Node::F; }) {
        node.FracFn = &Node::F;
    }
    return nullptr;
}
template <class Node>
tTestFn SetString(tNode& node, tOperandForm, tOperandForm) {
    node.StrFn = &Node::Fn;
    return nullptr;
}

}  // namespace

// The fewest operators of a root's tree that take the fraction way (see
// SettleWholeNodes).
constexpr int kMinFractionOperators = 3;

#ifndef NDEBUG
uint64_t gWholeRoots = 0;
uint64_t gFractionRoots = 0;
#endif

void SettleWholeNodes(std::vector<tNode>& nodes) {
    // Operands come before the nodes that use them.
    for (tNode& n : nodes) {
        if (n.WholeFn && n.WholeFn != &NotWhole && n.WholeFn != &FromNumber) {
            const bool leftNever = n.L && !n.LNumVar && n.L->WholeFn == &NotWhole;
            const bool rightNever = n.R && !n.RNumVar && n.R->WholeFn == &NotWhole;
            // A function (the one number node with a code) gives whole
            // numbers of other arguments too (int of a fraction): those are
            // made the extended way and taken when whole.
            if (leftNever || rightNever) n.WholeFn = n.Sub ? &FromNumber : &NotWhole;
        }
        n.WholeSkip = !n.WholeFn || n.WholeFn == &NotWhole ? kNever : 0;
        // The same for fractions: a node whose whole value stands in for
        // its fraction is never one where it is never whole.
        if (n.FracFn == &WholeAsFraction) {
            if (n.WholeSkip == kNever) n.FracFn = &NotFraction;
        } else if (n.FracFn && n.FracFn != &NotFraction) {
            const bool leftNever = n.L && !n.LNumVar && n.L->FracFn == &NotFraction;
            const bool rightNever = n.R && !n.RNumVar && n.R->FracFn == &NotFraction;
            if (leftNever || rightNever) n.FracFn = &NotFraction;
        }
        // The operators of its tree made as fractions. Measured: a root of
        // one or two (X = X + 0.25) goes the extended way about as fast or
        // faster; with three or more the fraction way gains (the fused
        // functions, no 80-bit value through memory).
        if (n.FracFn) {
            int ops = (n.L && !n.LNumVar ? n.L->FracOps : 0) + (n.R && !n.RNumVar ? n.R->FracOps : 0);
            if (n.FracFn != &NotFraction && n.FracFn != &WholeAsFraction && n.L) ++ops;
            n.FracOps = static_cast<uint8_t>(ops < 255 ? ops : 255);
        }
        // At a root, a node that stands in with its whole value would only
        // repeat the integer way.
        n.FracSkip = !n.FracFn || n.FracFn == &NotFraction || n.FracFn == &WholeAsFraction ||
                             n.FracOps < kMinFractionOperators
                         ? kNever
                         : 0;
        n.FracBackoff = kWholeRetry;
        if (n.FracFn && n.FracFn != &NotFraction)
            FuseFractionWith<'+'>(n) || FuseFractionWith<'-'>(n) || FuseFractionWith<'*'>(n) ||
                FuseFractionWith<'/'>(n);
        if (n.FracSkip == 0) {
            if (n.WholeSkip == kNever) n.WholeSkip = kWholeRetryAfterFraction;  // see TryFraction
        }
        // A comparison whose operands can be fractions tests them so after
        // its integer try (its integer skips keep their meaning: its test
        // reads the operands' integers itself).
        if (n.FracTest) {
            const bool left = n.LNumVar || n.L->FracFn != &NotFraction;
            const bool right = n.RNumVar || !n.R || n.R->FracFn != &NotFraction;
            n.FracSkip = left && right && n.FracOps >= kMinFractionOperators ? 0 : kNever;
        }
        // Each operand before its user: an operand is fused (or not) before
        // its user looks at it, and only operands over variables fuse.
        if (n.WholeSkip == 0)
            FuseWhole<'+', AddNode>(n) || FuseWhole<'-', SubNode>(n) || FuseWhole<'*', MulNode>(n) ||
                FuseWhole<'/', DivNode>(n) || FuseWhole<tsc_Mod, ModNode>(n);
    }
}

void FractionFailed(const tNode& root) {
    uint8_t b = root.FracBackoff;
    if (root.FracLastOk) {
        b = b > 2 * kWholeRetry ? static_cast<uint8_t>(b / 2) : kWholeRetry;
        root.FracSkip = b;
    } else if (b == kMaxFractionRetry) {
        // The end of the tries; a root that is never whole is then never
        // tried in integers either.
        root.FracSkip = kNever;
        if (root.WholeFn == &NotWhole) root.WholeSkip = kNever;
    } else {
        root.FracSkip = b;
        b = b >= kMaxFractionRetry / 2 ? kMaxFractionRetry : static_cast<uint8_t>(2 * b + 1);
    }
    root.FracBackoff = b;
    root.FracLastOk = false;
}

tTestFn FuseTest(const tNode& root, tTestFn plain) {
    if (root.WholeSkip == kNever) return plain;
    tTestFn test = plain;
    FuseComparison<'='>(root, test) || FuseComparison<'<'>(root, test) || FuseComparison<'>'>(root, test) ||
        FuseComparison<tsc_LessEqual>(root, test) || FuseComparison<tsc_GreaterEqual>(root, test) ||
        FuseComparison<tsc_NotEqual>(root, test);
    return test;
}

tTestFn SetNodeFunction(tNode& node, tNodeOp op, tOperandForm left, tOperandForm right) {
    switch (op) {
#define PELKO_NODE_CASE(name, shape) \
    case tNodeOp::name: return Set##shape<name##Node>(node, left, right);
        PELKO_NODE_OPERATIONS(PELKO_NODE_CASE)
#undef PELKO_NODE_CASE
    }
    return nullptr;
}
