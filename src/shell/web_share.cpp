// The web page's Share control: the listing of the program in memory, as
// SAVE writes it, handed to the page's script (WebAssembly build only).
#include <emscripten.h>

#include <limits>
#include <string>
#include <vector>

#include "program/program.h"

// The listing, one line per row ended by LF; empty without a program. Valid
// until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pelko_page_listing() {
    static std::string text;
    text.clear();
    if (!gProgram) return text.c_str();
    std::vector<std::string> listing;
    gProgram->List(listing, 1, std::numeric_limits<int32_t>::max());
    for (const std::string& line : listing) text += line + "\n";
    return text.c_str();
}
