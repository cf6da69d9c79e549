// tcPelko: the interpreter shell. It builds the global objects in their
// fixed order, reads the command line, runs the read-execute loop and shuts
// everything down again; it is also the entry point for every line.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/shortstr.h"

class tcTextScanner;
struct tInterpreterCore;
class tcSetting;
class tLog;
class tcPipe;
class tHistoryFile;
class tcEditCommands;

// The interactive loop runs while this is true.
extern bool gBlnRunApp;  // defined by the executor (statement/statement.cpp)

// The program runs as a script (--script): nothing of the interactive frame
// is shown, and reports go to standard error.
extern bool gScriptMode;

// Held while a line is routed and executed, so that the main thread and the
// command channel's thread never execute lines at the same time.
extern std::recursive_mutex gInterpreterLock;

class tcPelko {
public:
    // Builds the interpreter from the command line (program name excluded).
    tcPelko(int argc, char** argv);
    ~tcPelko();
    tcPelko(const tcPelko&) = delete;
    tcPelko& operator=(const tcPelko&) = delete;

    // "Pelko Interpreter for OS/2 and Windows - Version 0.10"
    static std::string BannerText();

    // "pelko 0.10": what --version writes.
    static std::string VersionText();

    void Run();
    // Loads and runs the script named by --script; returns the exit status.
    int RunScript();
    void ShowHelp();
    std::string InputString();
    void Run_TextScanner();
    void Execute_String();
    // Reports that memory ran out (an interpreter error).
    static void ReportOutOfMemory();
    void EvExecLineText(void* Sender, std::string_view PrgLine);
    void EvExecLine(void* Sender, std::string_view TextScan);
    // A line of a file LOAD reads: EvExecLineText, with a warning first
    // when the line had to be cut.
    void EvLoadLine(void* Sender, std::string_view PrgLine);
    void EvReadKey(void* Sender, char& ch);

    // Lets the run loops execute at most n more program lines in all; then
    // every run ends (fuzzing bounds a run this way). Unset, there is no limit.
    static void SetLineBudget(uint64_t n);

private:
    void ReadCommandLine(int argc, char** argv);
    void StartupLoad();
    bool LoadScript();
    bool LoadScriptText();
    bool ReadScript(std::string& text);
    bool LoadScriptBinary();
    void LoadHistory();

    std::string fParamFN;
    bool fParamRun = false;
    bool fParamSH = false;
    bool fParamPipe = false;
    bool fParamWarn = false;  // -W: each stored line's findings as warnings
    std::string fScriptFile;

    std::unique_ptr<tcSetting> fSetting;
    std::unique_ptr<tLog> fAppLog;
    std::unique_ptr<tInterpreterCore> fCore;  // the interpreter's parts
    std::unique_ptr<tcTextScanner> fTextScanner;
    std::unique_ptr<tcPipe> fPipe;
    std::unique_ptr<tHistoryFile> fHistoryFile;  // only at a terminal
    std::unique_ptr<tcEditCommands> fEditCommands;
    // Ctrl+D at the prompt: said that changes are unsaved; asked to end.
    bool fWarnedUnsaved = false;
    bool fEndByKey = false;
};

extern tcPelko* PelkoApp;
