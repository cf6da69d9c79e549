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
