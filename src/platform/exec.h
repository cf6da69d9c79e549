// Starting other programs: EXECUTE's programs and the browser for HELP.
// Nothing goes through a shell, so no character of a name or parameter can
// change what runs.
#pragma once

#include <string>
#include <string_view>

// Starts `path` with `param` as its one argument (none when empty). With
// wait true the terminal is given to the program and the call returns when
// it has ended; otherwise its standard input is /dev/null and the call
// returns at once (finished programs are reaped). 0 when started.
int StartProgram(std::string_view path, std::string_view param, bool wait);

// Opens an address in the browser ($BROWSER, else xdg-open), detached, with
// its output sent to /dev/null. 0 when started.
int OpenUrl(std::string_view address);

// The help page's base address: PELKO_HELP_URL, else the file URL of a help
// page shipped beside the program followed by "#", else the built-in address.
std::string GetHelpBaseAddress();
