// Strings, value stack, line scanner: stub until the real ones land.
#include "expression/scanner.h"
tStackValue gStackValue[kValueStackSize + 1];
int16_t gTop = 0;
tcScanner* gScanner = nullptr;
tBasicString80 Conv_StrToBStr80(std::string_view) { return {}; }
std::string Conv_BStr80ToStr(const tBasicString80&) { return ""; }
void cat(tBasicString80&, const tBasicString80&) {}
void ClearValueStack() { gTop = 0; }
void tcScanner::SetPrgm(std::string_view Value) { fPrgm = Value; fPrgmLen = static_cast<int16_t>(fPrgm.size()); fLinePos = 1; }
std::string_view tcScanner::GetString(uint32_t) { return {}; }
int32_t tcScanner::GetInt() { return 0; }
long double tcScanner::GetNumber() { return 0; }
