// Standard error, where a script run sends its error and warning reports:
// whole lines written at once, and whether it is a terminal.
#pragma once

#include <string_view>

// True when standard error is a terminal.
bool StdErrIsTerminal();
// Writes the line and its line end to standard error; faults are ignored
// (a report must never stop the interpreter).
void WriteStdErrLine(std::string_view line);
