// The web page the WebAssembly build runs in: its terminal as the console's
// byte stream, sleeping and giving the page its turn without blocking it,
// and opening an address in a new tab. Under Node there is no page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/screen.h"

// True when the page has handed the interpreter its terminal.
bool InWebPage();
// The page's terminal: keys the page received, control sequences to it.
std::unique_ptr<tConsoleIO> CreatePageConsoleIO();
// The terminal's columns and rows.
void PageTerminalSize(int& columns, int& rows);
// Waits ms milliseconds while the page goes on; false when Ctrl+C ended it.
bool PageSleep(uint32_t ms);
// Opens an address in a new tab; false when the page could not.
bool PageOpenUrl(std::string_view address);
// The program's directory, ending in "/": that of the script Node runs, the
// root of the page's file system in a page.
std::string WebProgramDir();
// The browser's platform as INFO names it: "Web browser (...)".
std::string PagePlatformName();
