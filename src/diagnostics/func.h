// Error and warning reporting with the last-error record, and the trace log
// entry point. Errors never unwind: PrintError records and shows the error
// and returns, and the caller stops its own work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class tLog;

enum tErrorCode : int32_t {
    no_Error = 0,
    err_SyntaxError = 1,
    err_InterpreterError = 2,
    err_StatementExpected = 3,
    err_ExpressionMustBeInteger = 4,
    err_CharExpected = 5,
    err_OperandsNotOfSameType = 6,
    err_ProgramBufferFull = 7,
    err_VariableExpected = 8,
    err_StatementLabelNotFound = 9,
    err_NumberExpected = 10,
    err_ConversionErro = 11,
    err_OperandsOfWrongType = 12,
    err_ExpressionTooComplex = 13,
    err_MissingQuote = 14,
    err_InvalidFactor = 15,
    err_LineNumberTooLarge = 16,
    err_LineNumberDoesNotExist = 17,
    err_StringOverflow = 18,
    err_EndOfLineExpected = 19,
    err_StringExpected = 20,
    err_StringIndexing = 21,
    err_NothingToWrite = 22,
    err_NoFileName = 23,
    err_FileNotFound = 24,
    err_CannotWriteFile = 25,
    err_CannotReadFile = 26,
    err_CannotOpenBrowser = 27,
    err_BadValue = 28,
    err_SubNotFound = 29,
    err_CannotCopy = 30,
    err_CannotDelete = 31,
    err_NotSupported = 32,
    err_VariableIsConstant = 34,
    err_CannotOpenProgram = 35,
    // The shell's editing commands (RENUM, DELETE, AUTO, EDIT).
    err_LineNumberInUse = 36,
    err_LinesWouldReorder = 37,
    err_UndefinedLineWouldMove = 38,
    err_LineWouldBeTooLong = 39,
    err_NeedsTerminal = 40,
    err_OnlyAtPrompt = 41,
    err_LineTooLongToEdit = 42,
    // A line typed at the prompt that cannot be stored whole.
    err_LineTooLong = 43,
};

// wrn_UndefinedLine: RENUM met a reference to a line that does not exist.
// wrn_NoChannel: "-P" was given, but the command channel could not be
// opened (st: where it was to be).
// wrn_Check: a finding of the checker or a line LOAD cut (st: the whole text).
enum tWarningCode : int32_t { wrn_NoPrgmPresent = 0, wrn_UndefinedLine = 1, wrn_NoChannel = 2, wrn_Check = 3 };

struct tLastError {
    int32_t ProgrammLineNr = 0;
    tErrorCode ErrorCode = no_Error;
    std::string ErrorString;
};

// Set by PrintError; cleared by the tokenizer and before a line executes.
extern bool gError;
extern tLastError gLastError;

void ClearLastError();

// The message text for an error code with its detail text.
std::string ErrorMessage(tErrorCode err, std::string_view st);

// Where reports go: the console, set apart by empty rows (the interactive
// interpreter), or standard error as plain lines (a script run).
enum tReportTarget : uint8_t { rt_Console = 0, rt_StdErr = 1 };
void SetReportTarget(tReportTarget target);
// True when reports go to standard error: the console's output is then the
// program's alone.
bool ReportsOnStdErr();
// Where a report on standard error says it happened ("prog.bas:12"), given
// the program line that ran (its number and tokenized text; 0 and empty
// outside a run). Unset, reports say "pelko".
using tReportPlace = std::function<std::string(int32_t lineNr, std::string_view textScan)>;
void SetReportPlace(tReportPlace place);

// What a report needs of a run: the run loop registers it. While a run is
// going on, a report names the running line and ends the run.
class tRunState {
public:
    virtual bool Running() const = 0;
    // The line a report names, and its listing without the number.
    virtual int32_t ReportLineNr() const = 0;
    virtual std::string ReportLineText() const = 0;
    // The tokenized text of that line (a script report finds its file line).
    virtual std::string ReportTextScan() const = 0;
    // The line the innermost run loop is executing (0 outside a run).
    virtual int32_t RunLineNr() const = 0;
    virtual void StopRun() = 0;

protected:
    ~tRunState() = default;
};
void SetRunState(tRunState* state);

void PrintError(tErrorCode err, std::string_view st);
void PrintWarning(tWarningCode warning, std::string_view st);

// The trace log, or null when it is off (owned by the shell).
extern tLog* gAppLog;

// True when the trace log is open: test this before building a log text.
inline bool LogOn() { return gAppLog != nullptr; }
// Writes one line to the open trace log (callers use PrintLog).
void WriteLogLine(std::string_view txt);
// Appends one line to the trace log; nothing when it is off. Inline, so a
// literal passed on a hot path costs one test when the log is off.
inline void PrintLog(std::string_view txt) {
    if (gAppLog) WriteLogLine(txt);
}
