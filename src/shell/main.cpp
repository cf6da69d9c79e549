// The main routine: takes the console, builds the shell, runs the
// interactive loop (or the script of --script), shuts down and ends with
// the exit code set by BYE.
#include <cstring>
#include <memory>

#include "diagnostics/func.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "shell/pelko.h"

namespace {

// "--version" (GNU style): the banner line alone, exit code 0. Only the
// options before a script's name count.
bool WantsVersion(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything opens a descriptor: a closed standard descriptor
    // would otherwise be taken by the console's wake pipe or a file.
    OpenClosedStandardDescriptors();
    std::unique_ptr<tScreenCrt> screen = tScreenCrt::CreateForProcess();
    gScreen = screen.get();
    const int args = argc > 0 ? argc - 1 : 0;
    char** first = argc > 0 ? argv + 1 : argv;
    const int script = tcPelko::ScriptOptionIndex(args, first);
    if (WantsVersion(script >= 0 ? script : args, first)) {
        gScreen->Writeln(tcPelko::BannerText());
        gScreen->Restore();
        return 0;
    }
    InstallSignalHandlers();
    // At a terminal this takes the screen over (the edit field of INPUT,
    // colours and cursor moves need it); elsewhere it writes nothing.
    gScreen->ClrScr();
    int status = 0;
    if (script >= 0) {
        // The script's output is its own: no echo of what it reads from a
        // pipe or file, reports on standard error.
        InstallScriptSignalHandlers();
        gScreen->fEchoInput = false;
        SetReportTarget(rt_StdErr);
        auto app = std::make_unique<tcPelko>(args, first);
        PelkoApp = app.get();
        status = app->RunScript();
        PelkoApp = nullptr;
    } else {
        auto app = std::make_unique<tcPelko>(args, first);
        PelkoApp = app.get();
        if (gBlnRunApp) app->Run();
        PelkoApp = nullptr;
        status = GetExitCode();
    }
    gScreen->Restore();
    gScreen = nullptr;
    return status;
}
