// Information and external commands: INFO (a report on the interpreter's
// state), HELP (the online help in the browser), BYE, COMPILE (refused) and
// EXECUTE (starts another program, optionally waiting for it).
#include "platform/real.h"
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/func.h"
#include "expression/parser.h"
#include "expression/scanner.h"
#include "expression/variable.h"
#include "platform/exec.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "program/program.h"
#include "statement/statement.h"
#include "statement/syntax.h"
#include "tokenizer/const.h"

namespace {

// Columns of INFO's report, counted from 1.
constexpr int32_t kInfoIndent = 5;
constexpr int32_t kInfoSecondColumn = 30;

// The fixed path and query of the help page after the base address.
constexpr const char* kHelpPathGerman = "/index.php?module=Wiki&func=view&tag=PelkoOnlineHelpDeu";
constexpr const char* kHelpPathEnglish = "/index.php?module=Wiki&func=view&tag=PelkoOnlineHelpEng";

// Numbers in INFO: decimal, no padding.
std::string Num(int64_t n) { return std::to_string(n); }

// Two numbers as "a, b".
std::string Pair(int32_t a, int32_t b) { return Num(a) + ", " + Num(b); }

// INFO's block on the system: language, settings file, log and pipe (the
// channel counts only while it listens).
void InfoSystem() {
    gScreen->Writeln("System:");
    gScreen->WritelnX("Language      : " + GetCurrentLanguage(), kInfoIndent);
    gScreen->WritelnX("Ini-Filename  : " + gStatement->fIniFileName, kInfoIndent);
    gScreen->WritelnX(gAppLog ? "Log-Filename  : " + gAppLog->FileName() : std::string("Log-Filename  : <No>"),
                      kInfoIndent);
    gScreen->WritelnX(std::string("Pipes         : ") + (gStatement->fChannelOn ? "Yes" : "No"), kInfoIndent);
    if (std::string host = GetHostPlatformName(); !host.empty()) gScreen->WritelnX("Platform      : " + host, kInfoIndent);
    gScreen->NextLine();
}

// INFO's block on the screen: its sizes and the cursor.
void InfoScreen() {
    gScreen->Writeln("Screen:");
    gScreen->WriteX("Max-Size (W,H): " + Pair(gScreen->fWinSizeMax.X, gScreen->fWinSizeMax.Y), kInfoIndent);
    gScreen->WritelnX("Win-Size (W,H): " + Pair(gScreen->fWinSize.X, gScreen->fWinSize.Y), kInfoSecondColumn);
    tPoint cursor = gScreen->GetCursorPos();
    gScreen->WritelnX("Cursor (X,Y)  : " + Pair(cursor.X, cursor.Y), kInfoIndent);
    gScreen->NextLine();
}

// INFO's block on the variables (constants included).
void InfoVariables() {
    gScreen->Writeln("Variables:");
    gScreen->WriteX("String        : " + Num(gVariableString->fCount), kInfoIndent);
    gScreen->WritelnX("Number : " + Num(gVariableNumber->fCount), kInfoSecondColumn);
    gScreen->NextLine();
}

// INFO's block on the program and the run state.
void InfoProgram(const tcStatement& st) {
    gScreen->Writeln("Program:");
    gScreen->WriteX("Lines         : " + Num(gProgram->fCount), kInfoIndent);
    gScreen->WritelnX("Maximum: " + Num(gProgram->fMaxLines), kInfoSecondColumn);
    gScreen->WritelnX(std::string("Trace         : ") + (st.fTrace ? "On" : "Off"), kInfoIndent);
    gScreen->WritelnX("Stopped       : " + Num(st.fProgStopBy), kInfoIndent);
    gScreen->WritelnX("Last Error    : " + Num(gLastError.ErrorCode) + " at Line " + Num(gLastError.ProgrammLineNr),
                      kInfoIndent);
    gScreen->NextLine();
}

// INFO's block on the breakpoints; nothing when there are none.
void InfoBreakpoints() {
    std::vector<int32_t> breakpoints;
    gProgram->BeakPointList(breakpoints);
    if (breakpoints.empty()) return;
    gScreen->Writeln("Breakpoints:");
    for (int32_t nr : breakpoints) gScreen->WritelnX("Line: " + Num(nr), kInfoIndent);
    gScreen->NextLine();
}

// Evaluates one EXECUTE argument; true with the value on top of the stack.
bool ParseArgument() {
    int16_t before = gTop;
    gParser->Parse_Expression();
    if (gTop == before + 1 && !gParser->fAbandoned) return true;
    if (gTop > before) gTop = before;
    return false;
}

// Takes a string argument off the stack; err_StringExpected otherwise.
bool TakeString(std::string& out) {
    const tStackValue& v = gStackValue[gTop--];
    if (v.Typ != tVT_String) {
        PrintError(err_StringExpected, "");
        return false;
    }
    out = Conv_BStr80ToStr(v.BStr);
    return true;
}

// Takes the method off the stack, rounded to a 32-bit whole number.
bool TakeMethod(int32_t& method) {
    const tStackValue& v = gStackValue[gTop--];
    if (v.Typ != tVT_Number) {
        PrintError(err_OperandsNotOfSameType, "");
        return false;
    }
    tReal r = std::nearbyint(v.Int);
    if (!(r >= INT32_MIN && r <= INT32_MAX)) {
        PrintError(err_BadValue, "method beyond the 32-bit range");
        return false;
    }
    method = static_cast<int32_t>(r);
    return true;
}

// EXECUTE's sink: each argument evaluated and taken as it is read.
struct tReadingExecute {
    std::string program, params;
    int32_t method = 0;

    static bool Error(tErrorCode err, std::string_view detail) {
        PrintError(err, detail);
        return false;
    }
    bool ExecuteArgument(int i) {
        if (!ParseArgument()) return false;
        if (i == 2) return TakeMethod(method);
        if (!TakeString(i == 0 ? program : params)) return false;
        if (i == 0 && program.empty()) return Error(err_NoFileName, "");
        return true;
    }
};

}  // namespace

// INFO: the interpreter's state in four or five blocks.
void tcStatement::Do_Stmt_Info() {
    PrintLog("Do_Stmt_Info");
    gScreen->NextLine();
    gScreen->Writeln("Information about Pelko");
    gScreen->Writeln("=========================");
    gScreen->NextLine();
    InfoSystem();
    InfoScreen();
    InfoVariables();
    InfoProgram(*this);
    InfoBreakpoints();
}

// HELP: opens the help page for the message language in the browser.
void tcStatement::Do_Stmt_Help() {
    PrintLog("do_Stmt_Help");
    std::string address = GetHelpBaseAddress() + (IsLanguageGerman() ? kHelpPathGerman : kHelpPathEnglish);
    if (LogOn()) PrintLog("  Link:" + address);
    if (OpenUrl(address) != 0) PrintError(err_CannotOpenBrowser, address);
}

// BYE ends the interpreter; BYE n also sets the exit code -n. It ends only
// when reading n did not fail in this very statement.
void tcStatement::Do_Stmt_Bye() {
    PrintLog("do_Stmt_Bye");
    if (gScanner->GetEndOfStatement()) {
        gBlnRunApp = false;
        return;
    }
    bool errorBefore = gError;
    gError = false;
    int32_t n = gScanner->GetInt();
    bool readFailed = gError;
    gError = errorBefore || readFailed;
    auto code = static_cast<int32_t>(0u - static_cast<uint32_t>(n));
    SetExitCode(code);
    if (LogOn()) PrintLog("RV: " + std::to_string(static_cast<uint32_t>(code)));
    if (!readFailed) gBlnRunApp = false;
}

// COMPILE is not supported.
void tcStatement::Do_Stmt_Compile() {
    PrintLog("do_Stmt_Compile");
    PrintError(err_NotSupported, KeywordText(tsc_Command, kw::Compile));
}

// EXECUTE(program, parameters, method): starts the program with the
// parameters as its one argument; method 1 waits until it has ended.
void tcStatement::Do_Stmt_Execute() {
    PrintLog("Do_Stmt_Execute");
    tReadingExecute sink;
    if (!ReadExecute(sink, *gScanner)) return;
    const std::string& program = sink.program;
    const std::string& params = sink.params;
    const int32_t method = sink.method;
    // The program the system finds for the name (a ".." after a link
    // leads where the system takes it).
    std::string path = SystemFileName(program);
    if (path.empty()) path = ExpandFileName(program);
    if (path.empty()) path = program;
    if (LogOn())
        PrintLog("Filename:" + path + ", Methode:" + std::to_string(static_cast<uint32_t>(method)));
    if (!FileExists(path)) {
        PrintError(err_FileNotFound, path);
        return;
    }
    if (StartProgram(path, params, method == 1) != 0) PrintError(err_CannotOpenProgram, path);
}
