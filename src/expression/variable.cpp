// Variable stores: stub until the real ones land.
#include "expression/variable.h"
tcVariableStringList* gVariableString = nullptr;
tcVariableNumberList* gVariableNumber = nullptr;
tcVariableDateList* gVariableDate = nullptr;
tcVariableList::tcVariableList(tVariableTyp t, int32_t m) : fTyp(t), fMaxLen(m) {}
tcVariableList::~tcVariableList() = default;
tcVariableList::tVariableItem* tcVariableList::Find(std::string_view) { return nullptr; }
tErrorCode tcVariableList::SetValueArray(std::string_view, tVariableProperties, const uint8_t*) { return no_Error; }
const uint8_t* tcVariableList::GetValueArray(std::string_view) { return nullptr; }
void tcVariableList::Clear() {}
tcVariableList::tVariableItem* tcVariableList::Add(std::string_view, tVariableProperties, const uint8_t*) { return nullptr; }
tcVariableNumberList::tcVariableNumberList() : tcVariableList(tVT_Number, 10) {}
tErrorCode tcVariableNumberList::SetValue(std::string_view, tVariableProperties, long double) { return no_Error; }
long double tcVariableNumberList::GetValue(std::string_view) { return 0; }
tcVariableStringList::tcVariableStringList(int32_t m) : tcVariableList(tVT_String, m) {}
tErrorCode tcVariableStringList::SetValue(std::string_view, tVariableProperties, std::string_view) { return no_Error; }
std::string_view tcVariableStringList::GetValue(std::string_view) { return {}; }
tcVariableDateList::tcVariableDateList() : tcVariableList(tVT_Date, 10) {}
