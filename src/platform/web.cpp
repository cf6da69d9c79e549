// The web page's side of the WebAssembly build. The page (web/pelko-page.js)
// keeps an object Module.pelkoPage with the terminal's key queue; the
// interpreter suspends in its asynchronous calls (the page runs meanwhile)
// and resumes when a key, a timeout or the page's next turn arrives.
#include "platform/web.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/signals.h"
#include "platform/system.h"

// clang-format off
EM_JS(int, pelko_page_present, (), { return Module.pelkoPage ? 1 : 0; });
// A byte of the key queue, kIOInterrupted for Ctrl+C, kIOTimeout when
// timeout_ms (-1: none) passed first.
EM_ASYNC_JS(int, pelko_page_read, (int timeout_ms), { return await Module.pelkoPage.read(timeout_ms); });
EM_JS(void, pelko_page_write, (const char* bytes, int n), {
    Module.pelkoPage.write(HEAPU8.slice(bytes, bytes + n));
});
// The page's turn: its events, drawing, keys. 1 when Ctrl+C came meanwhile.
EM_ASYNC_JS(int, pelko_page_turn, (), { return await Module.pelkoPage.turn(); });
// 1 when Ctrl+C ended the wait.
EM_ASYNC_JS(int, pelko_page_sleep, (int ms), { return await Module.pelkoPage.sleep(ms); });
EM_JS(int, pelko_page_columns, (), { return Module.pelkoPage.columns(); });
EM_JS(int, pelko_page_rows, (), { return Module.pelkoPage.rows(); });
EM_JS(int, pelko_page_open, (const char* address), { return Module.pelkoPage.openUrl(UTF8ToString(address)) ? 1 : 0; });
EM_JS(int, pelko_program_dir, (char* buf, int size), {
    var dir = "/";
    if (typeof process === "object" && require.main && require.main.filename) {
        dir = require("path").dirname(require.main.filename);
        if (!dir.endsWith("/")) dir += "/";
    }
    stringToUTF8(dir, buf, size);
    return lengthBytesUTF8(dir) < size ? 1 : 0;
});
EM_JS(void, pelko_page_platform, (char* buf, int size), {
    var nav = typeof navigator === "object" ? navigator : {};
    var name = (nav.userAgentData && nav.userAgentData.platform) || nav.platform || "unknown";
    stringToUTF8("Web browser (" + name + ")", buf, size);
});
// clang-format on

namespace {

// How long a run keeps the thread before the page gets its turn: short
// enough that keys and Ctrl+C are answered at once and output is drawn
// while it grows.
constexpr double kTurnMs = 10;
// Lines between two looks at the clock (reading it is a call into the page).
constexpr unsigned kLinesPerClockLook = 64;

double gLastTurn = 0;
unsigned gLinesSinceLook = 0;

class tPageConsoleIO : public tConsoleIO {
public:
    int ReadByte() override { return Next(-1); }
    int ReadByteTimeout(int timeout_ms) override { return Next(timeout_ms < 0 ? 0 : timeout_ms); }
    void WriteBytes(std::string_view bytes) override {
        fOut.append(bytes);
        if (fOut.size() >= 4096) Flush();
    }
    void Flush() override {
        if (fOut.empty()) return;
        pelko_page_write(fOut.data(), static_cast<int>(fOut.size()));
        fOut.clear();
    }
    ~tPageConsoleIO() override { Flush(); }

private:
    int Next(int timeout_ms) {
        if (InterruptPending()) return kIOInterrupted;
        Flush();
        int b = pelko_page_read(timeout_ms);
        gLastTurn = emscripten_get_now();  // waiting gave the page its turn
        if (b == kIOInterrupted) RaiseInterrupt();
        return b;
    }
    std::string fOut;
};

}  // namespace

bool InWebPage() {
    static const bool present = pelko_page_present() != 0;
    return present;
}

std::unique_ptr<tConsoleIO> CreatePageConsoleIO() { return std::make_unique<tPageConsoleIO>(); }

void PageTerminalSize(int& columns, int& rows) {
    columns = pelko_page_columns();
    rows = pelko_page_rows();
}

bool PageSleep(uint32_t ms) {
    if (InterruptPending()) return false;
    if (pelko_page_sleep(static_cast<int>(ms)) != 0) RaiseInterrupt();
    gLastTurn = emscripten_get_now();
    return !InterruptPending();
}

std::string WebProgramDir() {
    char dir[4096];
    return pelko_program_dir(dir, sizeof dir) ? std::string(dir) : std::string("/");
}

std::string PagePlatformName() {
    char name[128];
    pelko_page_platform(name, sizeof name);
    return name;
}

bool PageOpenUrl(std::string_view address) { return pelko_page_open(std::string(address).c_str()) != 0; }

// In a page, and under Node with PELKO_EVERY_LINE_TURN=1 (so that the
// transcript suite runs every line through the same path, without turns).
static bool LooksAfterEveryLine() {
    static const bool every = InWebPage() || [] {
        const char* v = std::getenv("PELKO_EVERY_LINE_TURN");
        return v && std::string(v) == "1";
    }();
    return every;
}

void ShareThreadBetweenLines() {
    if (!LooksAfterEveryLine()) return;
    RaiseAttention();  // back here after the next line
    if (!InWebPage()) return;
    if (++gLinesSinceLook < kLinesPerClockLook) return;
    gLinesSinceLook = 0;
    if (emscripten_get_now() - gLastTurn < kTurnMs) return;
    if (gScreen) gScreen->Flush();  // the output so far is drawn in this turn
    if (pelko_page_turn() != 0) RaiseInterrupt();
    gLastTurn = emscripten_get_now();
}

// The session's exit code once main has returned (the asynchronous call that
// ran it does not hand main's result on).
extern "C" EMSCRIPTEN_KEEPALIVE int pelko_page_exit_code() { return GetExitCode(); }
