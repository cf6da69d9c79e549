// Trace log file: stub until the real one lands.
#include "platform/log.h"
tLog::tLog(std::string_view) {}
tLog::~tLog() = default;
void tLog::Writeln(std::string_view) {}
