// The executor's two stacks: tcStack, the GOSUB return stack of line
// numbers, and tcStackFor, the stack of open FOR loops.
#pragma once

#include "platform/real.h"
#include <cassert>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "expression/variable.h"
#include "program/program.h"

// A return point of GOSUB: the calling line's number, and that line as it
// was found, for RETURN to go back without a lookup while it is stored.
struct tReturnPoint {
    int32_t ProgramLineNr = 0;
    tLineRef Line;
};

class tcStack {
public:
    void Push(int32_t Data, tProgramLine* Line = nullptr) {
        if (fCount == fRoom) {
            FList.emplace_back();
            fRoom = FList.size();
        }
        FList[fCount++] = {Data, tLineRef::Found(Line)};
    }
    // Push without growing: false (nothing pushed) when the room in hand is
    // used up or `limit` entries are open, so that the caller's usual path
    // holds no call.
    bool PushInRoom(int32_t Data, tProgramLine* Line, std::size_t limit) {
        if (fCount >= limit || fCount == fRoom) return false;
        FList[fCount++] = {Data, tLineRef::Found(Line)};
        return true;
    }
    // The innermost return point (null when none), and dropping it.
    tReturnPoint* Top() { return fCount ? &FList[fCount - 1] : nullptr; }
    void DropTop() {
        assert(fCount > 0);
        --fCount;
    }
    // Callers check getCount first: RETURN on an empty stack does nothing.
    tReturnPoint Pop() {
        assert(fCount > 0);
        return FList[--fCount];
    }
    int32_t getCount() const { return static_cast<int32_t>(fCount); }
    void Clear() {
        FList.clear();
        fCount = fRoom = 0;
    }

private:
    // Entries [0, fCount) are open; those beyond are room kept from deeper
    // calls.
    std::vector<tReturnPoint> FList;
    std::size_t fCount = 0;
    std::size_t fRoom = 0;  // FList.size()
};

struct tStackForItem {
    int32_t ProgramLineNr = 0;  // the line that holds the FOR statement
    std::string Name;           // the loop variable (a number variable)
    tReal VarStart = 0;
    tReal VarEnd = 0;
    tReal VarStep = 0;
    // The loop variable's item and the FOR line, resolved once.
    tItemRef Var;
    tLineRef ForLine;
    // For compiled NEXT: the variable's value when it exists, is no constant
    // and the FOR line is stored with a line after it (else null), and that
    // line (the body), good while Epoch is the sum of the variable stores'
    // generation and the program's count of changes (both only grow, so an
    // unchanged sum means neither changed; every freed line is a change).
    tNumberCell* Writable = nullptr;
    tProgramLine* Body = nullptr;
    uint64_t Epoch = 0;
    // For compiled NEXT over whole numbers (a whole step, an end within
    // +-2^62): the step and the end rounded down (for other steps an end
    // below every sum). While the variable's cell holds a whole number the
    // sum is made and compared in integers, exactly what the extended sum
    // and comparison give, and written as the cell's integer and bits.
    bool WholeSteps = false;
    int64_t WholeStep = 0, WholeEnd = INT64_MIN;
    // Writable, or while that is null a cell that never holds a whole
    // number, so that the check needs no test of its own.
    static inline tNumberCell sNeverWhole{};
    tNumberCell* WholeCell = &sNeverWhole;
};

class tcStackFor {
public:
    // Appends a loop and sets its variable to VarStart; returns its index.
    int32_t Add(const tStackForItem& Data);
    // The innermost open loop; callers check Count first.
    tStackForItem& Last() {
        assert(!FList.empty());
        return FList.back();
    }
    void DeleteLast() {
        assert(!FList.empty());
        FList.pop_back();
    }
    void Clear() { FList.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    bool Empty() const { return FList.empty(); }
    // Index of the innermost open loop on variable `name`, or -1.
    int32_t FindByName(const std::string& name) const;
    // Removes the loop at `index` and every loop opened after it.
    void TruncateTo(int32_t index) {
        assert(index >= 0 && index <= Count());
        FList.resize(static_cast<std::size_t>(index));
    }

private:
    std::vector<tStackForItem> FList;
};
