// Program store: stub until the real one lands.
#include "program/program.h"
tcProgram* gProgram = nullptr;
tcProgram::tcProgram() = default;
tcProgram::~tcProgram() = default;
void tcProgram::Clear() {}
void tcProgram::SetLineScan(int32_t, std::string_view) {}
tProgramLine* tcProgram::GetLineFromProgLineNr(int32_t) const { return nullptr; }
void tcProgram::SetBreakPoint(int32_t, bool) {}
void tcProgram::BeakPointList(std::vector<int32_t>&) const {}
void tcProgram::GotoFirst() {}
void tcProgram::GotoNext() {}
void tcProgram::GotoProgramLine(int32_t) {}
void tcProgram::EraseCurProgramLine() {}
void tcProgram::getCurProgramLineTextScan(tShortString&) const {}
void tcProgram::List(std::vector<std::string>&, int32_t, int32_t) const {}
std::string tcProgram::TextScan2Text(std::string_view) const { return ""; }
std::string tcProgram::TextScan2HexCode(std::string_view) const { return ""; }
void tcProgram::SaveBin(tStream&) const {}
bool tcProgram::LoadBin(tStream&) { return false; }
