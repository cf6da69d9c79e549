// The shell: start-up in its fixed order, the command line, the interactive
// loop and the one path every line takes (tokenize, then store or execute),
// and the shut-down in its fixed order.
#include "shell/pelko.h"

#include "compile/linecode.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "diagnostics/func.h"
#include "expression/parser.h"
#include "expression/scanner.h"
#include "expression/variable.h"
#include "platform/files.h"
#include "platform/history.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "program/program.h"
#include "run/core.h"
#include "shell/arguments.h"
#include "shell/checkcmd.h"
#include "shell/editcmds.h"
#include "shell/pipe.h"
#include "shell/setting.h"
#include "statement/statement.h"
#include "tokenizer/const.h"
#include "tokenizer/textscanner.h"

bool gScriptMode = false;
std::recursive_mutex gInterpreterLock;
tcPelko* PelkoApp = nullptr;

namespace {

constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 10;
// Width of the prompt's edit field: as long as a line may be. At a
// terminal the field scrolls sideways within its row.
constexpr int kPromptFieldWidth = 255;
constexpr std::size_t kMaxLineLength = 255;
// Said once before Ctrl+D ends the interpreter with changes unsaved.
constexpr const char* kUnsavedText = "The program has unsaved changes: Ctrl+D again ends the interpreter";

// Program lines the run loops may still execute. Unset it is so large that
// it never runs out, so the count costs one well-predicted branch per line.

constexpr const char* kHelpText[] = {
    "Help:",
    "=====",
    "",
    "Syntax: Pelko [Options]",
    "",
    "Options are:",
    "  -G ... Turn ON/OFF the Logging (e.g.: -G=ON)",
    "  -H ... Show this help",
    "  -L ... Load a Basic-Program (e.g.: -L=example.bas)",
    "  -P ... Start the program with a Named-Pipe (for OS/2 and eComStation only)",
    "  -R ... Run a Basic-Program (e.g.: -R=example.bas)",
    "  -S ... Silent Mode",
    "",
    "",
};

// Adds the words of one keyword table; `blank`: a keyword is followed by a
// blank (a function is followed by its argument).
template <std::size_t Size>
void AddKeywords(const std::array<std::string_view, Size>& table, bool blank, std::vector<std::string>& words) {
    for (std::string_view w : table)
        if (!w.empty() && w != kNoWord) words.push_back(std::string(w) + (blank ? " " : ""));
}

// The names of the variables the stored lines write ("$" after a string
// variable's name), stepping over keyword codes and literals, whose bytes
// may look like a variable marker.
void AddProgramVariables(std::vector<std::string>& words) {
    for (const tProgramLine* l = gProgram->fFirstProgramLine; l; l = l->NextProgramLine) {
        const std::string_view ts = l->TextScan.view();
        std::size_t i = 0;
        while (i < ts.size()) {
            const auto b = static_cast<uint8_t>(ts[i]);
            if (b >= tsc_Command && b <= tsc_Console) {
                i += 2;
            } else if (b == tsc_String) {
                i += i + 1 < ts.size() ? 3u + static_cast<uint8_t>(ts[i + 1]) : 1u;
            } else if (b == tsc_Variable && i + 2 < ts.size()) {
                const std::size_t n = static_cast<uint8_t>(ts[i + 2]);
                std::string name(ts.substr(i + 3, n));
                if (!name.empty()) words.push_back(ts[i + 1] == 1 ? name + "$" : name);
                i += 3 + n;
            } else {
                ++i;
            }
        }
    }
}

// What Tab completes at the prompt: the keywords, the functions and the
// names of the variables, those that exist and those the stored lines
// write. The variables are left out while the command channel's thread
// holds the interpreter (the console is locked now, and that thread may be
// waiting for it).
std::vector<std::string> CompletionWords() {
    std::vector<std::string> words;
    AddKeywords(gCmdCmdWord, true, words);
    AddKeywords(gCmdStmtWord, true, words);
    AddKeywords(gCmdFuncWord, false, words);
    AddKeywords(gCmdIOWord, true, words);
    AddKeywords(gCmdTxtWord, true, words);
    AddKeywords(gCmdGrpWord, true, words);
    std::unique_lock<std::recursive_mutex> lock(gInterpreterLock, std::try_to_lock);
    if (!lock.owns_lock()) return words;
    if (gVariableNumber)
        for (std::string& name : gVariableNumber->Names()) words.push_back(std::move(name));
    if (gVariableString)
        for (std::string& name : gVariableString->Names()) words.push_back(name + "$");
    if (gProgram) AddProgramVariables(words);
    return words;
}

}  // namespace

tcPelko::tcPelko(int argc, char** argv) {
    fSetting = std::make_unique<tcSetting>();
    gSetting = fSetting.get();
    gScreen->fOnReadKey = [this](void* sender, char& ch) { EvReadKey(sender, ch); };
    gScreen->fOnCompletionWords = [] { return CompletionWords(); };
    fEditCommands = std::make_unique<tcEditCommands>();
    gScreen->fOnLineListing = [this](int64_t nr, std::string& listing) {
        return fEditCommands->OfferListing(nr, listing);
    };
    ReadCommandLine(argc, argv);
    LoadHistory();

    if (!gScriptMode) {
        gScreen->NextLine();
        gScreen->Writeln(BannerText());
        gScreen->NextLine();
    }

    std::string language = GetSystemLanguageName();
    SetCurrentLanguageTable(language.empty() ? std::string("CORVID_NLS_DEFAULT") : language);

    gBlnRunApp = true;
    Randomize();
    // Tests run sessions with compiled lines switched off to compare both ways.
    gCompileLines = EnvironmentValue("PELKO_NO_COMPILE") != "1";

    fCore = std::make_unique<tInterpreterCore>(fSetting->fMaxProgramLines);
    fCore->RunLoop->fShowDone = !gScriptMode;
    gStatement->fAddPrgLine = [this](void* sender, std::string_view line) { EvLoadLine(sender, line); };
    gStatement->fExecLine = [this](void* sender, std::string_view ts) { EvExecLine(sender, ts); };
    if (fParamWarn) gStatement->fOnBinaryLine = [](int32_t nr, std::string_view ts) { WarnFindings(nr, ts); };
    gStatement->fIniFileName = fSetting->getIniFileName();
    gStatement->fMaxListLineNr = fSetting->fMaxProgramLineNr;

    gStatement->Do_Stmt_New();
    fTextScanner = std::make_unique<tcTextScanner>();

    // The channel's server starts listening at once; a command that arrives
    // before the shell is bound and start-up is over waits for this lock.
    std::unique_lock<std::recursive_mutex> startup(gInterpreterLock);
    if (gScriptMode) return;  // RunScript does the rest
    if (fParamPipe) {
        fPipe = std::make_unique<tcPipe>();
        gPipe = fPipe.get();
        gStatement->fChannelOn = gPipe->Listening();  // INFO shows pipes only while it listens
        gPipe->fExecLine = [this](void* sender, std::string_view line) {
            if (!fEditCommands->TakeOver(line, es_Channel) && !TakeOverCheck(line)) EvExecLineText(sender, line);
        };
        // Without a socket the interpreter works as without "-P"; the user
        // who asked for the channel is told so, once.
        if (!gPipe->Listening()) PrintWarning(wrn_NoChannel, gPipe->Place());
    }

    gScreen->Writeln("* Ready *");
    gScreen->NextLine();

    if (fParamSH) {
        ShowHelp();
        gBlnRunApp = false;
    } else if (!fParamFN.empty()) {
        StartupLoad();
    }
}

tcPelko::~tcPelko() {
    if (fPipe) {
        fPipe.reset();
        gPipe = nullptr;
    }
    fTextScanner.reset();
    fCore.reset();
    if (fAppLog) {
        gAppLog = nullptr;
        fAppLog.reset();
    }
    if (!gScriptMode) {
        gScreen->NextLine();
        gScreen->Writeln("* Goodbye *");
        gScreen->NextLine();
    }
    gScreen->fOnLineListing = nullptr;
    fEditCommands.reset();
    fSetting.reset();
    gSetting = nullptr;
}

std::string tcPelko::VersionText() {
    return "pelko " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor);
}

std::string tcPelko::BannerText() {
    return "Pelko Interpreter for OS/2 and Windows - Version " + std::to_string(kVersionMajor) + "." +
           std::to_string(kVersionMinor);
}

// Reads the options: "-" or "/" and a letter; the rest of the word is not
// looked at, and nothing is ever refused. Reading stops at "--script".
void tcPelko::ReadCommandLine(int argc, char** argv) {
    const int script = ScriptOptionIndex(argc, argv);
    gScriptMode = script >= 0;
    if (gScriptMode) {
        constexpr std::string_view kWithName = "--script=";
        std::string_view word = argv[script];
        if (word.starts_with(kWithName))
            fScriptFile = word.substr(kWithName.size());
        else if (script + 1 < argc)
            fScriptFile = argv[script + 1];
        argc = script;
    }
    for (int i = 0; i < argc; ++i) {
        tOptionArg opt = ReadOptionArg(argv[i]);
        const std::string& value = opt.Value;
        switch (opt.Letter) {
            case 'G':
                if (value == "ON" && !fAppLog) {
                    fAppLog = std::make_unique<tLog>("Pelko");
                    gAppLog = fAppLog.get();
                }
                break;
            case 'H':
            case 'h':
            case '?':
                fParamSH = true;
                break;
            case 'L':
                fParamFN = value.substr(0, 255);
                break;
            case 'P':
                fParamPipe = true;
                break;
            case 'R':
                fParamFN = value.substr(0, 255);
                fParamRun = true;
                break;
            case 'S':
                gScreen->fTextMode = tCrtMode_Silent;
                break;
            case 'W':
                fParamWarn = true;
                break;
            default:
                break;
        }
    }
}

void tcPelko::ShowHelp() {
    auto show = [](const char* line) {
        if (*line)
            gScreen->Writeln(line);
        else
            gScreen->NextLine();
    };
    for (const char* line : kHelpText) show(line);
}

// At a terminal the prompt's history of earlier sessions comes back for
// Up and Down; a transcript never reads or writes it.
void tcPelko::LoadHistory() {
    if (!gScreen->IsTerminal()) return;
    std::string path = tHistoryFile::DefaultPath();
    if (path.empty()) return;
    fHistoryFile = std::make_unique<tHistoryFile>(path);
    for (const std::string& line : fHistoryFile->Load()) gScreen->AddHistory(line);
}

// Loads (and runs) the program named on the command line by executing the
// same commands a user would type.
void tcPelko::StartupLoad() {
    std::string ext = LowerCase(ExtractFileExt(fParamFN));
    std::string command;
    if (ext == ".bas")
        command = "Load \"" + fParamFN + "\"";
    else if (ext == ".pkbb")
        command = "LoadBin \"" + fParamFN + "\"";
    else {
        fParamFN.clear();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
    const uint64_t shortages = MemoryShortages();
    fTextScanner->SetText(command);
    gScanner->SetPrgm(fTextScanner->fProgTextScan.view());
    Execute_String();
    // A load that ran out of memory stored only part of the program: it is
    // not run, and the session goes on with what was stored.
    if (fParamRun && MemoryShortages() == shortages) {
        fTextScanner->SetText("Run");
        gScanner->SetPrgm(fTextScanner->fProgTextScan.view());
        Execute_String();
    }
}

namespace {

// Memory ran out and even its report could not be made: the prompt makes
// it before it reads the next line, when the memory of what failed is free.
bool gOutOfMemoryUnreported = false;

}  // namespace

void tcPelko::Run() {
    {
        std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
        PrintLog("Run");
        ClearLastError();
    }
    for (;;) {
        {
            // The channel's thread may have run BYE while we waited at the prompt.
            std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
            if (!gBlnRunApp) break;
            gTop = 0;
            RenewMemoryReserve();
            if (gOutOfMemoryUnreported) ReportOutOfMemory();
        }
        // Memory that runs out anywhere in reading, tokenizing or handling
        // a line loses that line only.
        try {
            std::string line = InputString();
            std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
            if (line.empty() && (gScreen->AtEndOfInput() || fEndByKey)) {
                gBlnRunApp = false;  // end of input: shut down as after BYE
                break;
            }
            if (fEditCommands->TakeOver(line, es_Prompt) || TakeOverCheck(line)) continue;
            fTextScanner->SetText(line);
            // A line is stored or executed whole, or not at all.
            if (fTextScanner->fCut && !gError) {
                PrintError(err_LineTooLong, std::to_string(fTextScanner->ScanLength()) +
                                                " bytes when tokenized, at most " + std::to_string(kMaxLineLength));
                continue;
            }
            Run_TextScanner();
        } catch (const std::bad_alloc&) {
            std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
            ReportOutOfMemory();
        }
    }
}

// AUTO and EDIT put a line into the field; a line they are done with (the
// end of AUTO, an offered line left unchanged) is not handed on. A line
// longer than the field is refused whole (it stays in the history, to be
// shortened). Ctrl+D on an empty field ends the interpreter, but with
// changes unsaved only when pressed a second time.
std::string tcPelko::InputString() {
    for (;;) {
        const std::string number = fEditCommands->BeforePrompt();
        gScreen->Write("> " + number);
        ClearInterrupt();
        const int32_t width = kPromptFieldWidth - static_cast<int32_t>(number.size());
        std::string text = gScreen->ReadPromptString(width);
        gScreen->NextLine();
        if (text.empty() && gScreen->AtEndOfInput()) return text;
        if (text.empty() && gScreen->fEndKey) {
            std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
            if (!gProgram->Unsaved() || fWarnedUnsaved) {
                fEndByKey = true;
                return text;
            }
            fWarnedUnsaved = true;
            gScreen->Writeln(kUnsavedText);
            continue;
        }
        if (!text.empty()) fWarnedUnsaved = false;
        if (gScreen->fReadLength > static_cast<std::size_t>(width)) {
            gScreen->AddHistory(text);
            std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
            PrintError(err_LineTooLong, std::to_string(number.size() + gScreen->fReadLength) +
                                            " characters, at most " + std::to_string(kMaxLineLength));
            continue;
        }
        if (fEditCommands->AfterPrompt(text) || text.empty()) continue;
        gScreen->AddHistory(text);
        if (fHistoryFile) fHistoryFile->Append(text);
        if (LogOn()) PrintLog("InputString:" + text);
        return text;
    }
}

// A line that cannot be stored for want of memory is reported; the lines
// stored before stay.
void tcPelko::Run_TextScanner() {
    if (gError) return;
    if (fTextScanner->fProgLineNr > 0) {
        try {
            gProgram->SetLineScan(fTextScanner->fProgLineNr, fTextScanner->fProgTextScan.view());
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory();
        }
        if (fParamWarn && !gError && !fTextScanner->fProgTextScan.empty())
            WarnFindings(fTextScanner->fProgLineNr, fTextScanner->fProgTextScan.view());
        return;
    }
    gScanner->SetPrgm(fTextScanner->fProgTextScan.view());
    Execute_String();
}

// Running out of memory in a statement ends that statement (what it had not
// done yet stays undone) and is reported as an interpreter error, as any
// error ends a run; the program, the variables and the session stay.
void tcPelko::Execute_String() {
    PrintLog("Execute_String (Clear Stack)");
    try {
        gStatement->ExecuteLine();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
    }
}

// The report needs a little memory itself: the reserve makes room for it.
// Should even that fail, the error is still recorded for INFO and BYE, and
// the report is made at the next prompt.
void tcPelko::ReportOutOfMemory() {
    ReleaseMemoryReserve();
    try {
        PrintError(err_InterpreterError, "out of memory");
        gOutOfMemoryUnreported = false;
    } catch (const std::bad_alloc&) {
        gOutOfMemoryUnreported = true;
        gError = true;
        gLastError.ErrorCode = err_InterpreterError;
        if (gStatement) gStatement->StopRunning();
    }
    RenewMemoryReserve();
}

void tcPelko::EvExecLineText(void* /*Sender*/, std::string_view PrgLine) {
    PrintLog("EvExecLineText");
    fTextScanner->SetText(PrgLine);
    Run_TextScanner();
}

void tcPelko::EvLoadLine(void* /*Sender*/, std::string_view PrgLine) {
    PrintLog("EvExecLineText");
    fTextScanner->SetText(PrgLine);
    const std::size_t length = std::max(gStatement->fLoadLineLength, PrgLine.size());
    if ((fTextScanner->fCut || length > PrgLine.size()) && !gError)
        WarnCutLine(fTextScanner->fProgLineNr, PrgLine, length);
    Run_TextScanner();
}

// The budget is the run loop's, which counts it between lines while the
// attention flag is up: raised here, so that a running walk sees it.
void tcPelko::SetLineBudget(uint64_t n) {
    gLineBudget = n;
    RaiseAttention();
}

void tcPelko::EvExecLine(void* /*Sender*/, std::string_view TextScan) {
    PrintLog("EvExecLine");
    gScanner->SetPrgm(TextScan);
    Execute_String();
}

void tcPelko::EvReadKey(void* /*Sender*/, char& /*ch*/) {}
