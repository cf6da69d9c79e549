// Error and warning reporting: one table of messages, the last-error record,
// and the two-line message on the console. Also the trace log entry point.
#include "diagnostics/func.h"

#include <array>
#include <string>

#include "platform/errout.h"
#include "platform/log.h"
#include "platform/screen.h"

bool gError = false;
tLastError gLastError;
tLog* gAppLog = nullptr;

namespace {
tReportTarget gReportTarget = rt_Console;
tReportPlace gReportPlace;
tRunState* gRunState = nullptr;
}  // namespace

void SetRunState(tRunState* state) { gRunState = state; }

namespace {

// How a message is built from the detail text.
enum class Form { Fixed, Quoted, Wrapped, Prefixed, Suffixed };

struct MessageRow {
    Form form;
    const char* head;  // fixed text, or the part before the detail
    const char* tail;  // the part after the detail
};

// Indexed by tErrorCode; a null head means "no message" (Unknow error).
constexpr std::array<MessageRow, 44> kMessages{{
    {Form::Fixed, nullptr, ""},                                    // 0 no_Error
    {Form::Fixed, "Syntax error", ""},                             // 1
    {Form::Fixed, "Interpreter error", ""},                        // 2
    {Form::Fixed, "Statement expected", ""},                       // 3
    {Form::Fixed, "Expression must be a number", ""},              // 4
    {Form::Quoted, "\"", "\" expected"},                           // 5
    {Form::Fixed, "Operands not of same type", ""},                // 6
    {Form::Fixed, "Program buffer full", ""},                      // 7
    {Form::Fixed, "Variable expected", ""},                        // 8
    {Form::Fixed, "Statement label not found", ""},                // 9
    {Form::Fixed, "Number expected", ""},                          // 10
    {Form::Fixed, "Conversion error", ""},                         // 11
    {Form::Fixed, "Operand(s) of wrong type", ""},                 // 12
    {Form::Fixed, "Expression too complex", ""},                   // 13
    {Form::Fixed, "Missing quote", ""},                            // 14
    {Form::Fixed, "Invalid factor", ""},                           // 15
    {Form::Fixed, "Line number too large", ""},                    // 16
    {Form::Wrapped, "Line number <", "> does not exist"},          // 17
    {Form::Fixed, "String overflow", ""},                          // 18
    {Form::Fixed, "End of line expected", ""},                     // 19
    {Form::Fixed, "String expected", ""},                          // 20
    {Form::Fixed, "String indexing error", ""},                    // 21
    {Form::Fixed, "Nothing to write to file", ""},                 // 22
    {Form::Fixed, "No Filename", ""},                              // 23
    {Form::Wrapped, "File not found (", ")"},                      // 24
    {Form::Wrapped, "Cannot write to file (", ")"},                // 25
    {Form::Wrapped, "Cannot read from file (", ")"},               // 26
    {Form::Wrapped, "Cannot open the browser (", ")"},             // 27
    {Form::Fixed, "Bad value", ""},                                // 28
    {Form::Wrapped, "Sub \"", "\" not found"},                     // 29
    {Form::Wrapped, "Cannot copy the file (", ")"},                // 30
    {Form::Wrapped, "Cannot move the file (", ")"},                // 31
    {Form::Suffixed, "", ": At the moment not supported."},        // 32
    {Form::Fixed, nullptr, ""},                                    // 33 (unused)
    {Form::Fixed, "Cannot modify variable. The variable is a constant.", ""},  // 34
    {Form::Wrapped, "Cannont open Program (", ")"},                // 35
    {Form::Wrapped, "Line number <", "> already exists"},          // 36
    {Form::Fixed, "Lines would change their order", ""},           // 37
    {Form::Wrapped, "Undefined line ", " would name a renumbered line"},  // 38
    {Form::Wrapped, "Line ", " would be too long"},                // 39
    {Form::Suffixed, "", " needs a terminal"},                     // 40
    {Form::Suffixed, "", " works only at the prompt"},             // 41
    {Form::Wrapped, "Line ", " is too long to edit"},              // 42
    {Form::Wrapped, "Line too long (", ")"},                       // 43
}};

std::string Cut255(std::string s) {
    if (s.size() > 255) return s.substr(0, 255);  // (resize here draws a false overflow warning under LTO)
    return s;
}

std::string UnknownError(int32_t value) { return "Unknow error:" + std::to_string(value); }

}  // namespace

void ClearLastError() {
    gLastError.ProgrammLineNr = 0;
    gLastError.ErrorCode = no_Error;
    gLastError.ErrorString.clear();
}

std::string ErrorMessage(tErrorCode err, std::string_view st) {
    auto code = static_cast<int32_t>(err);
    if (code < 0 || code >= static_cast<int32_t>(kMessages.size()) || !kMessages[static_cast<std::size_t>(code)].head)
        return UnknownError(code);
    const MessageRow& row = kMessages[static_cast<std::size_t>(code)];
    std::string msg = row.head;
    if (row.form != Form::Fixed) {
        msg += st;
        msg += row.tail;
    }
    return Cut255(std::move(msg));
}

void SetReportTarget(tReportTarget target) { gReportTarget = target; }

bool ReportsOnStdErr() { return gReportTarget == rt_StdErr; }

void SetReportPlace(tReportPlace place) { gReportPlace = std::move(place); }

namespace {

// What a report is about: the program line that ran (number 0 and no text
// outside a run) and its kind.
struct tReport {
    bool Warning = false;
    int32_t LineNr = 0;    // the line listed with the report
    int32_t PlaceNr = 0;   // the line the report happened in (also after its run ended)
    std::string TextScan;  // that line's tokenized text
    std::string Text;      // the same as LIST shows it, without its number
    std::string Listed;    // with its number
    std::string Message;
};

// A report on the console: the line that ran (when there is one) after an
// empty row, then an empty row, the head, the indented message and an
// empty row. A warning lists the line without its number.
void ShowOnConsole(const tReport& r) {
    if (r.LineNr != 0) {
        gScreen->NextLine();
        gScreen->Writeln(r.Warning ? r.Text : r.Listed);
    }
    gScreen->NextLine();
    gScreen->Writeln(r.Warning ? "* Warning:" : "* Error:");
    gScreen->Writeln("  " + r.Message);
    gScreen->NextLine();
}

// A report of a script run, in the form tools read: "PLACE: message" (a
// warning says so after the place), with the listed line indented below.
// When standard error is the terminal the console draws on, the console
// writes the lines (on a row of their own), so that its picture of the
// screen stays true; otherwise (and in silent mode) they go to standard
// error, after the program's output so far.
void ShowOnStdErr(const tReport& r) {
    std::string place = gReportPlace ? gReportPlace(r.PlaceNr, r.TextScan) : std::string("pelko");
    std::string lines[2] = {place + ": " + (r.Warning ? "warning: " : "") + r.Message, "    " + r.Listed};
    const int count = r.LineNr != 0 ? 2 : 1;
    if (gScreen->IsTerminal() && StdErrIsTerminal() && gScreen->fTextMode != tCrtMode_Silent) {
        if (gScreen->GetCursorPos().X != 0) gScreen->NextLine();
        for (int i = 0; i < count; ++i) gScreen->Writeln(lines[i]);
        gScreen->Flush();
        return;
    }
    gScreen->Flush();
    for (int i = 0; i < count; ++i) WriteStdErrLine(lines[i]);
}

// Shows a report where reports go, and names it in the trace log.
void ShowReport(const tReport& r) {
    if (gReportTarget == rt_StdErr)
        ShowOnStdErr(r);
    else
        ShowOnConsole(r);
    if (LogOn()) PrintLog((r.Warning ? "Warning: " : "Error: ") + r.Message);
}

// The report of the line that runs now, which the report ends.
tReport ReportOfRunningLine(bool warning, std::string message) {
    tReport r;
    r.Warning = warning;
    r.Message = std::move(message);
    if (!gRunState) return r;
    if (!gRunState->Running()) {
        // A line that goes on after its run was ended (an earlier error in it).
        r.PlaceNr = gRunState->RunLineNr();
        if (r.PlaceNr != 0) r.TextScan = gRunState->ReportTextScan();
        return r;
    }
    r.LineNr = r.PlaceNr = gRunState->ReportLineNr();
    r.TextScan = gRunState->ReportTextScan();
    r.Text = gRunState->ReportLineText();
    r.Listed = Cut255(std::to_string(r.LineNr) + " " + r.Text);
    gRunState->StopRun();
    return r;
}

}  // namespace

void PrintError(tErrorCode err, std::string_view st) {
    if (LogOn()) PrintLog("PrintError: " + std::to_string(static_cast<int32_t>(err)) + "," + std::string(st));
    gError = true;
    ClearLastError();
    gLastError.ErrorCode = err;
    gLastError.ErrorString = Cut255(std::string(st));
    const bool running = gRunState && gRunState->Running();
    tReport r = ReportOfRunningLine(false, ErrorMessage(err, st));
    if (running) {
        gLastError.ProgrammLineNr = r.LineNr;
    } else if (gRunState && gRunState->RunLineNr() != 0) {
        // A line that runs after its run was ended (its breakpoint, an
        // earlier error in it) still records where the error was.
        gLastError.ProgrammLineNr = gRunState->RunLineNr();
    }
    ShowReport(r);
}

void PrintWarning(tWarningCode warning, std::string_view st) {
    std::string msg = warning == wrn_NoPrgmPresent  ? std::string("No program present")
                      : warning == wrn_UndefinedLine ? "Undefined line " + std::string(st)
                      : warning == wrn_NoChannel     ? "Cannot open the command channel (" + std::string(st) + ")"
                      : warning == wrn_Check         ? std::string(st)
                                                     : UnknownError(static_cast<int32_t>(warning));
    ShowReport(ReportOfRunningLine(true, std::move(msg)));
}

void WriteLogLine(std::string_view txt) {
    gAppLog->Writeln(txt.size() > 255 ? txt.substr(0, 255) : txt);
}
