// The main routine: takes the console, builds the shell, runs the
// interactive loop, shuts down and ends with the exit code set by BYE.
#include <cstring>
#include <memory>

#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "shell/pelko.h"

namespace {

// "--version" (GNU style): the banner line alone, exit code 0.
bool WantsVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<tScreenCrt> screen = tScreenCrt::CreateForProcess();
    gScreen = screen.get();
    if (WantsVersion(argc, argv)) {
        gScreen->Writeln(tcPelko::BannerText());
        gScreen->Restore();
        return 0;
    }
    InstallSignalHandlers();
    gScreen->ClrScr();
    {
        auto app = std::make_unique<tcPelko>(argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv);
        PelkoApp = app.get();
        if (gBlnRunApp) app->Run();
        PelkoApp = nullptr;
    }
    gScreen->Restore();
    gScreen = nullptr;
    return GetExitCode();
}
