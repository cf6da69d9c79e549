// Standard error for the reports of a script run. A line goes out in one
// write, so that reports of a run never interleave with other writers
// in the middle of a line.
#include "platform/errout.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/terminal.h"

bool StdErrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void WriteStdErrLine(std::string_view line) {
    std::string text(line);
    // A raw terminal does not turn a line feed into CR LF itself.
    text += TerminalIsRaw() && StdErrIsTerminal() ? "\r\n" : "\n";
    const char* p = text.data();
    std::size_t n = text.size();
    while (n > 0) {
        ssize_t put = ::write(STDERR_FILENO, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        p += put;
        n -= static_cast<std::size_t>(put);
    }
}
