// Program start: stub until the real one lands.
#include "platform/exec.h"
int StartProgram(std::string_view, std::string_view, bool) { return 1; }
int OpenUrl(std::string_view) { return 1; }
std::string GetHelpBaseAddress() { return ""; }
