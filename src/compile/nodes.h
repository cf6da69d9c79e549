// The running of compiled expressions, as the statement runner sees it: a
// tree's value and its fault flag, the buffer of a statement's string
// value, and the integer way's tries at the root of a tree.
#pragma once

#include "platform/real.h"
#include <cstdint>

#include "compile/linecode.h"

// Set by a node that meets a fault, for the tree being evaluated, and
// cleared by whoever evaluated the tree once it has seen the fault
// (TakeTreeFault), so that it is false before every tree without a store
// of its own (only one line runs at a time, under the interpreter lock). A
// flag of its own, not a parameter: no node then keeps a parameter alive
// across the call of its operands.
extern bool gTreeFault;
// Whether the tree just evaluated met a fault; the flag is clear again.
[[gnu::always_inline]] inline bool TakeTreeFault() {
    if (!gTreeFault) [[likely]]
        return false;
    gTreeFault = false;
    return true;
}
// A fault: the value is not used (the reading path evaluates the text).
inline tReal Fault() {
    gTreeFault = true;
    return 0;
}

// The value of an expression's tree; false after a fault. A string goes to
// gTreeString, the one buffer of a statement's string value: it is read
// before the next expression runs (only one line runs at a time; the
// channel runs its lines under the interpreter lock).
extern tBasicString80 gTreeString;
[[gnu::always_inline]] inline bool RunTree(const tExpr& e, tReal& result) {
    result = e.RootNode->NumFn(*e.RootNode);
    return !TakeTreeFault();
}
[[gnu::always_inline]] inline bool RunStringTree(const tExpr& e) {
    e.RootNode->StrFn(*e.RootNode, gTreeString);
    return !TakeTreeFault();
}

// Evaluations that go the extended way at once after an integer try that
// was not whole, so that a value that is seldom whole costs little more
// than before; kNever: never tried.
constexpr uint8_t kWholeRetry = 7;
// The same after the integer way failed and the fraction way then made the
// value: the fraction way makes whole values too, so the integer way, which
// would fail again for most of them, is tried seldom.
constexpr uint8_t kWholeRetryAfterFraction = 63;
constexpr uint8_t kMaxFractionRetry = 127;
constexpr uint8_t kNever = 0xFF;
// Whether the node's integer value is to be tried now; counts the skips.
[[gnu::always_inline]] inline bool TryWhole(const tNode& n) {
    if (n.WholeSkip == 0) [[likely]]
        return true;
    if (n.WholeSkip != kNever) --n.WholeSkip;
    return false;
}
[[gnu::always_inline]] inline void CountWholeRoot() {
#ifndef NDEBUG
    ++gWholeRoots;
#endif
}
// After a fraction try that failed: the skips before the next. Each
// failure after a failure doubles them, up to kMaxFractionRetry, and a
// failure there ends the tries (until the line is compiled again); each
// failure after a success halves them. A value that is seldom such a
// fraction (X = X + 0.1 from 256 on) then costs almost nothing, and one
// that is often is tried often.
void FractionFailed(const tNode& root);
// After an integer try that failed: its skips, more of them where the
// fraction way can make the value (whole values too).
[[gnu::always_inline]] inline void WholeFailed(const tNode& root) {
    root.WholeSkip = root.FracSkip == kNever ? kWholeRetry : kWholeRetryAfterFraction;
}
// Whether the node's value as a fraction is to be tried now; counts the skips.
// A root that is never tried in integers is never tried as a fraction
// either (one that is, never whole, counts its integer skips instead): its
// test comes first, and where TryWhole has just made it the compiler drops
// it, so that such a root (X = X + 1 / 3) costs what it did.
[[gnu::always_inline]] inline bool TryFraction(const tNode& n) {
    if (n.WholeSkip == kNever || n.FracSkip == kNever) return false;
    if (n.FracSkip == 0) return true;
    --n.FracSkip;
    return false;
}
// Stores the root's value in `to` when it is made as a fraction; false
// when the caller is to evaluate it the extended way. A fault can only come
// from a node that stands in with its whole value, which then refuses
// (WholeAsFraction). MakeFraction tries it now; StoreFraction when its
// count of skips says so (the integer way not taken or refused).
[[gnu::always_inline]] inline bool MakeFraction(const tNode& root, tNumberCell& to) {
    const tFrac f = root.FracFn(root);
    if (f.S <= kMaxFractionShift) [[likely]] {
        to.SetFraction(f.V, static_cast<int>(f.S));
        root.FracLastOk = true;
#ifndef NDEBUG
        gFractionRoots += to.IsWhole ? 0 : 1;
#endif
        return true;
    }
    FractionFailed(root);
    return false;
}
[[gnu::always_inline]] inline bool StoreFraction(const tNode& root, tNumberCell& to) {
    return TryFraction(root) && MakeFraction(root, to);
}
