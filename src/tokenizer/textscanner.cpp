// Text scanner: stub until the real one lands.
#include "tokenizer/textscanner.h"
tcTextScanner::tcTextScanner() { SetText(""); }
void tcTextScanner::SetText(std::string_view) { fProgLineNr = 0; fProgTextScan.clear(); }
