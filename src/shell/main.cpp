// The main routine: answers --help and --version, notes the arguments that
// have no effect, takes the console, builds the shell, runs the interactive
// loop (or the script of --script), shuts down and ends with the exit code
// set by BYE.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "diagnostics/func.h"
#include "platform/errout.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "platform/terminal.h"
#include "shell/arguments.h"
#include "shell/checkcmd.h"
#include "shell/pelko.h"

namespace {

// The status of a command whose own output could not be written.
constexpr int kStatusWriteError = 1;

std::string WriteErrorText(int err) {
    return std::string("pelko: cannot write to standard output: ") + std::strerror(err);
}

// "--help" or "--version" (GNU style): the text on standard output, status 0;
// 1 with a message when it cannot be written.
int AnswerLongOption(std::string_view option) {
    std::string text = option == "--version" ? tcPelko::VersionText() + "\n" : std::string(UsageText());
    int err = WriteStdOutAll(text);
    if (err == 0) return 0;
    WriteStdErrLine(WriteErrorText(err));
    return kStatusWriteError;
}

// The notes on arguments without effect go to standard error before the
// screen starts. At a terminal that standard error shares, clearing the
// screen would wipe them at once, so the console shows them there instead,
// above the start screen. (A script does not clear the screen.)
bool NotesOnConsole(bool script) { return !script && gScreen->IsTerminal() && StdErrIsTerminal(); }

// The status when memory runs out before the interpreter can report it
// itself (as for a script that cannot be loaded).
constexpr int kStatusNoMemory = 2;

int RunMain(int argc, char** argv);

}  // namespace

// Memory may run out anywhere, even before the console exists: the
// interpreter then ends with a message and status 2 instead of aborting.
int main(int argc, char** argv) {
    InstallOutOfMemoryEnd(kStatusNoMemory);
    try {
        return RunMain(argc, argv);
    } catch (const std::bad_alloc&) {
        LeaveForWantOfMemory(kStatusNoMemory);
    }
}

namespace {

int RunMain(int argc, char** argv) {
    // Before anything opens a descriptor: a closed standard descriptor
    // would otherwise be taken by the console's wake pipe or a file.
    OpenClosedStandardDescriptors();
    const int args = argc > 0 ? argc - 1 : 0;
    char** first = argc > 0 ? argv + 1 : argv;
    std::string_view exiting = ExitingLongOption(args, first);
    if (!exiting.empty()) return AnswerLongOption(exiting);
    if (CheckOptionIndex(args, first) >= 0 && ScriptOptionIndex(args, first) < 0) {
        // Only the files are read; the console stays silent and untouched.
        std::unique_ptr<tScreenCrt> screen = tScreenCrt::CreateForProcess();
        gScreen = screen.get();
        gScreen->fTextMode = tCrtMode_Silent;
        const int status = CheckFiles(args, first);
        gScreen->Restore();
        gScreen = nullptr;
        return status;
    }
    const std::vector<std::string> notes = IgnoredArgumentNotes(args, first);
    std::unique_ptr<tScreenCrt> screen = tScreenCrt::CreateForProcess();
    gScreen = screen.get();
    const bool script = ScriptOptionIndex(args, first) >= 0;
    if (!NotesOnConsole(script))
        for (const std::string& note : notes) WriteStdErrLine(note);
    InstallSignalHandlers();
    // At a terminal this takes the screen over (the edit field of INPUT,
    // colours and cursor moves need it); elsewhere it writes nothing. A
    // script's output follows the shell's, as any command's does.
    if (script)
        gScreen->StartAtCursor();
    else
        gScreen->ClrScr();
    if (NotesOnConsole(script))
        for (const std::string& note : notes) gScreen->Writeln(note);
    int status = 0;
    if (script) {
        // The script's output is its own: no echo of what it reads from a
        // pipe or file, reports on standard error.
        InstallScriptSignalHandlers();
        SetStdOutFailureEndsSession(true);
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
    // A script whose output was lost has failed, whatever it set itself.
    if (script && StdOutWriteError() != 0) {
        WriteStdErrLine(WriteErrorText(StdOutWriteError()));
        status = kStatusWriteError;
    }
    return status;
}

}  // namespace
