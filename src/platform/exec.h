// Starting other programs: EXECUTE's programs and the browser for HELP.
// Nothing goes through a shell, so no character of a name or parameter can
// change what runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Starts `path` with `param` as its one argument (none when empty). With
// wait true the terminal is given to the program and the call returns when
// it has ended; otherwise its standard input is /dev/null and the call
// returns at once (finished programs are reaped). 0 when started.
int StartProgram(std::string_view path, std::string_view param, bool wait);

// The commands that may open an address, in the order they are tried: each
// entry of `browser` (the $BROWSER list, entries separated by ":") split
// into words at blanks, "%s" in an argument replaced by the address ("%%"
// by "%"), and the address added as the last argument when no argument
// holds "%s". Without an entry, xdg-open with the address. The address
// stays within one argument whatever it contains, and never names the
// program.
std::vector<std::vector<std::string>> BrowserCommands(std::string_view browser, std::string_view address);

// Opens an address with the first of the BrowserCommands of $BROWSER that
// starts, detached, with its output sent to /dev/null. A command that ends
// with a failure within a short wait counts as not started, and the next one
// is tried. 0 when one started.
int OpenUrl(std::string_view address);

// The help page's base address: PELKO_HELP_URL, else the file URL of a help
// page shipped beside the program followed by "#", else the built-in address.
std::string GetHelpBaseAddress();
