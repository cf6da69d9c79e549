// The console's construction: the mode is decided once, from whether
// standard input and output are terminals and what TERM says; tests build
// either mode on a byte stream of their own.
#include "platform/screen.h"

#include <cstdlib>
#include <string>

#include "platform/screen_base.h"
#include "platform/system.h"
#include "platform/terminal.h"

tScreenCrt* gScreen = nullptr;

namespace {

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// UTF-8 unless the character-type locale names another character set.
bool LocaleIsUtf8() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string locale = LowerCase(v);
        if (locale == "c" || locale == "posix") return true;
        return locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
    }
    return true;
}

bool WantsTerminalMode() {
    const char* term = std::getenv("TERM");
    return StdIsTerminal() && !(term && std::string(term) == "dumb");
}

}  // namespace

std::unique_ptr<tScreenCrt> tScreenCrt::CreateForProcess() {
    if (!WantsTerminalMode() || !TerminalEnterRaw()) return MakeTranscriptScreen(CreateStdConsoleIO(false));
    int columns = 80, rows = 24;
    QueryTerminalSize(columns, rows);
    tTerminalOptions options;
    options.Color = !EnvSet("NO_COLOR");
    options.Utf8 = LocaleIsUtf8();
    options.OwnsTty = true;
    return MakeTerminalScreen(CreateStdConsoleIO(true), columns, rows, options);
}

std::unique_ptr<tScreenCrt> tScreenCrt::CreateTranscript(std::unique_ptr<tConsoleIO> io) {
    return MakeTranscriptScreen(std::move(io));
}

std::unique_ptr<tScreenCrt> tScreenCrt::CreateTerminal(std::unique_ptr<tConsoleIO> io, int columns, int rows) {
    return MakeTerminalScreen(std::move(io), columns, rows, tTerminalOptions{});
}
