// Standard error for the reports of a script run. A line goes out in one
// write, so that reports of a run never interleave with other writers
// in the middle of a line.
#include "platform/errout.h"

#include <unistd.h>

#include <string>

#include "platform/fd_write.h"
#include "platform/terminal.h"

bool StdErrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void WriteStdErrLine(std::string_view line) {
    std::string text(line);
    // A raw terminal does not turn a line feed into CR LF itself.
    text += TerminalIsRaw() && StdErrIsTerminal() ? "\r\n" : "\n";
    WriteAll(STDERR_FILENO, text.data(), text.size());
}
