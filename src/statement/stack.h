// The executor's two stacks: tcStack, the GOSUB return stack of line
// numbers, and tcStackFor, the stack of open FOR loops.
#pragma once

#include "platform/real.h"
#include <cassert>
#include <cstddef>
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
    // A number of its own for every loop opened (from 1), by which what
    // remembers a loop knows it again.
    uint64_t Serial = 0;
    // Room that compiled code keeps beside the loop (what it holds is the
    // compiler's own), zeroed when the loop opens: beside the loop's other
    // values, where NEXT reads them in one go.
    alignas(8) std::byte CompiledRoom[64]{};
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
    uint64_t fOpened = 0;  // loops opened so far: the last Serial given
};
