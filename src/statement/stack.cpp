// The FOR loop stack's operations that touch the variable store.
#include "statement/stack.h"

#include <algorithm>
#include <iterator>

#include "expression/variable.h"

int32_t tcStackFor::Add(const tStackForItem& Data) {
    FList.push_back(Data);
    FList.back().Serial = ++fOpened;
    // A new loop: nothing that compiled code kept of another comes with it.
    std::fill(std::begin(FList.back().CompiledRoom), std::end(FList.back().CompiledRoom), std::byte{0});
    gVariableNumber->SetValue(Data.Name, kVarPropNone, Data.VarStart);
    return static_cast<int32_t>(FList.size()) - 1;
}

int32_t tcStackFor::FindByName(const std::string& name) const {
    for (int32_t i = static_cast<int32_t>(FList.size()) - 1; i >= 0; --i)
        if (FList[static_cast<std::size_t>(i)].Name == name) return i;
    return -1;
}
