// Keyword tables: stub until the real ones land.
#include "tokenizer/const.h"
const std::array<std::string_view, 18> gCmdCmdWord{};
const std::array<std::string_view, 23> gCmdStmtWord{};
const std::array<std::string_view, 63> gCmdFuncWord{};
const std::array<std::string_view, 13> gCmdIOWord{};
const std::array<std::string_view, 9> gCmdTxtWord{};
const std::array<std::string_view, 32> gCmdGrpWord{};
std::string_view KeywordText(uint8_t, uint8_t) { return kNoWord; }
std::string DecodeTextScan(std::string_view, void (*)(uint8_t)) { return ""; }
std::string TextScanDump(std::string_view) { return ""; }
