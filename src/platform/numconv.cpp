// Number conversion: stub until the real one lands.
#include "platform/numconv.h"
bool StrToFloat(std::string_view, long double&) { return false; }
int32_t TextToNumber(std::string_view, long double&) { return 1; }
std::string NumberText(long double, char) { return "0"; }
std::string ExpText23(long double) { return ""; }
bool RoundToInt32(long double, int32_t&) { return false; }
