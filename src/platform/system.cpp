// System services: stub until the real ones land.
#include "platform/system.h"
std::string GetProgramDir() { return "/"; }
std::string GetSystemLanguageName() { return ""; }
char GetDecimalSeparator() { return '.'; }
tOSFamily GetOSFamily() { return tOS_Other; }
void SetCurrentLanguageTable(std::string_view) {}
std::string GetCurrentLanguage() { return "English"; }
bool IsLanguageGerman() { return false; }
static int32_t gExitCode = 0;
void SetExitCode(int32_t code) { gExitCode = code; }
int32_t GetExitCode() { return gExitCode; }
bool SysSleep(uint32_t) { return true; }
void Randomize() {}
uint32_t Random(uint32_t) { return 0; }
long double RandomUnit() { return 0; }
std::string UpperCase(std::string_view s) { return std::string(s); }
std::string LowerCase(std::string_view s) { return std::string(s); }
std::string Trim(std::string_view s) { return std::string(s); }
void Split(std::string_view s, char sep, std::string& before, std::string& after) {
    auto p = s.find(sep);
    if (p == std::string_view::npos) { before = std::string(s); after.clear(); return; }
    before = std::string(s.substr(0, p)); after = std::string(s.substr(p + 1));
}
std::string NowDateText() { return "20260101"; }
std::string NowTimeText() { return "000000"; }
