// The checker: a third sink of the expression and statement readers, which
// keeps only each value's type (and a literal's value), so nothing waits or
// draws; where the run would report, stop early or skip text, it finds so.
#include "statement/check.h"

#include "platform/real.h"
#include <algorithm>
#include <cctype>
#include <string>

#include "diagnostics/func.h"
#include "expression/reader.h"
#include "expression/scanner.h"
#include "platform/numconv.h"
#include "platform/screen.h"
#include "statement/statement.h"
#include "statement/syntax.h"
#include "tokenizer/const.h"

namespace {

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A keyword's text in capitals ("this word" for a code without one, which
// only a damaged binary program file can hold).
std::string Upper(std::string_view text) {
    if (text == kNoWord) return "this word";
    std::string s(text);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string RunMessage(tErrorCode err, std::string_view detail) { return ErrorMessage(err, detail); }

// What the run says for an error, as a finding's tail.
// A run's message in a sentence: in quotes, unless it holds quotes of its
// own ("(" expected).
std::string QuotedMessage(tErrorCode err, std::string_view detail) {
    const std::string message = RunMessage(err, detail);
    return message.find('"') == std::string::npos ? Quoted(message) : message;
}

std::string StopsWith(tErrorCode err, std::string_view detail) {
    return "when this line runs it stops with " + QuotedMessage(err, detail);
}

// Names that other BASICs have as functions, with the function of this one
// that does the job (empty where there is none).
struct tForeignFunction {
    std::string_view Name;
    std::string_view Here;
};
constexpr tForeignFunction kForeignFunctions[] = {
    {"INSTR", "pos("},    {"SQRT", "sqr("},    {"MID", "mid$("},   {"LEFT", "left$("},  {"RIGHT", "right$("},
    {"CHR", "chr$("},     {"STR", "str$("},    {"HEX", "tohex$("}, {"HEX$", "tohex$("}, {"ATN", "atan("},
    {"INKEY$", "key$"},   {"FIX", "int("},     {"LOG10", "log("},  {"SPACE$", ""},      {"STRING$", ""},
    {"UCASE$", ""},       {"LCASE$", ""},      {"UPPER$", ""},     {"LOWER$", ""},      {"TAB", ""},
    {"SPC", ""},
};

// Statements of other BASICs that this one reads as an assignment to a
// variable of that name, with what to write instead.
struct tForeignStatement {
    std::string_view Name;
    std::string_view Instead;
};
constexpr tForeignStatement kForeignStatements[] = {
    {"DIM", "there are no arrays"},
    {"CLS", "write ScrClear"},
    {"HOME", "write ScrClear"},
    {"LOCATE", "write ScrCurPos(row, column)"},
    {"COLOR", "write ScrColor(foreground, background)"},
    {"COLOUR", "write ScrColor(foreground, background)"},
    {"WHILE", "there is no WHILE loop: write IF ... THEN GOTO"},
    {"WEND", "there is no WHILE loop: write IF ... THEN GOTO"},
    {"REPEAT", "there is no REPEAT loop: write IF ... THEN GOTO"},
    {"UNTIL", "there is no REPEAT loop: write IF ... THEN GOTO"},
    {"DO", "there is no DO loop: write IF ... THEN GOTO"},
    {"LOOP", "there is no DO loop: write IF ... THEN GOTO"},
    {"ENDIF", "IF takes one statement after THEN: write GOTO to a line of its own"},
    {"'", "write REM"},
    {"SWAP", "assign through a third variable"},
    {"CLEAR", "write ClearVar"},
    {"SLEEP", "write PAUSE seconds"},
    {"WAIT", "write PAUSE seconds"},
    {"BEEP", "there is no sound"},
};

// What a command that reads no argument does when a line that names it as
// a variable runs (the others stop at the "=" they cannot read).
struct tCommandEffect {
    uint8_t Group, Slot;
    std::string_view Effect;
};
constexpr tCommandEffect kCommandEffects[] = {
    {tsc_Command, kw::Stop, "stops the run"},
    {tsc_Command, kw::End, "ends the run"},
    {tsc_Command, kw::New, "erases the program"},
    {tsc_Command, kw::Trace, "turns tracing on"},
    {tsc_Command, kw::UnTrace, "turns tracing off"},
    {tsc_Command, kw::Continue, "does nothing"},
    {tsc_Command, kw::Info, "shows the interpreter's state"},
    {tsc_Command, kw::Help, "opens the help page"},
    {tsc_Command, kw::ClearVar, "deletes every variable"},
    {tsc_Statement, kw::Return, "returns from a GOSUB (or does nothing)"},
    {tsc_Statement, kw::Next, "steps the innermost FOR loop"},
    {tsc_Statement, kw::Randomize, "seeds rnd again"},
    {tsc_FileIO, kw::Dir, "lists the program files"},
    {tsc_Console, kw::ScrClear, "clears the screen"},
    {tsc_Console, kw::ScrBChar, "draws a block of x"},
    {tsc_Console, kw::ScrVCHar, "draws a block of x"},
    {tsc_Console, kw::ScrHChar, "draws a block of x"},
};

// A value the line would compute: its type and, for a literal (with its
// signs), its value.
struct tOperand {
    tVariableTyp Typ = tVT_Number;
    bool Literal = false;
    tReal Num = 0;
    uint32_t Pos = 0;  // where its text starts
};

}  // namespace

// The sink beside the evaluating parser and the line compiler: the reader
// and the statement readers call it as they read the line, it pushes only
// typed operands, and it turns each error the run would report, and each
// text the run would skip, into a finding.
class tcChecker {
public:
    tcChecker(std::string_view textScan, const tLineExists& exists) : fExists(exists) {
        sc.fPrgm.assign(textScan);  // not SetPrgm: the trace log shows what runs, not what is checked
        sc.fPrgmLen = static_cast<int16_t>(sc.fPrgm.size());
        sc.fLinePos = 1;
    }

    tcScanner sc;
    std::vector<tFinding> fFindings;

    // --- findings
    // (A token that announces more bytes than the line holds moves the
    // scanner past its end; such a finding stands at the end.)
    void Find(uint32_t pos, std::string sentence, bool rest = false) {
        const auto end = static_cast<uint32_t>(sc.fPrgmLen) + 1;
        fFindings.push_back({std::clamp(pos, 1u, end), std::move(sentence), rest});
    }
    // The first error of a statement ends it (and the run); what follows
    // in it says nothing more.
    bool Error(uint32_t pos, std::string sentence) {
        // The statement after THEN runs only when the condition holds.
        constexpr std::string_view kWhen = "when this line runs";
        if (const std::size_t at = sentence.find(kWhen); fAfterThen && at != std::string::npos)
            sentence.replace(at, kWhen.size(), "when the statement after THEN runs");
        // A false condition ends the line before THEN is looked for.
        else if (fThenExpected && at != std::string::npos)
            sentence.replace(at, kWhen.size(), "when this line runs and its condition holds,");
        if (!fStatementFailed) Find(pos, std::move(sentence));
        fStatementFailed = true;
        return false;
    }
    bool Error(tErrorCode err, std::string_view detail) {
        if (fLetExpectsEquals && err == err_CharExpected && detail == "=") return ForeignStatement();
        return Error(sc.fLinePos, StopsWith(err, detail));
    }

    // --- the line and its statements
    void Line() {
        for (;;) {
            const bool goOn = Statement();
            if (!goOn) return Rest();
            if (sc.GetCharacter() == ':') continue;
            sc.SkipSpaces();
            if (!sc.GetEndOfLine()) Error(err_EndOfLineExpected, "");
            return;
        }
    }

    // One statement as the dispatcher reads it; true when the line may go on.
    bool Statement() {
        sc.SkipSpaces();
        fStatementFailed = false;
        fRestExplained = false;
        fInPrint = false;
        fLetExpectsEquals = false;
        fStatementAt = sc.fLinePos;
        return DispatchStatement(*this, sc);
    }

    // --- the dispatcher's sink
    static bool EmptyStatement() { return false; }
    bool NoStatement(uint8_t ch) {
        if (IsDigit(static_cast<char>(ch)))
            return Error(sc.fLinePos, "a statement cannot start with a number: " + StopsWith(err_VariableExpected, ""));
        return Error(err_VariableExpected, "");
    }
    bool Keyword(uint8_t group, uint8_t slot) {
        const uint32_t start = fStatementAt;
        const tStatementEntry entry = StatementEntry(group, slot);
        const std::string word = Upper(KeywordText(group, slot));
        if (!entry.Check) {
            Find(start, word + " does nothing in this BASIC: the line is skipped");
            fRestExplained = true;
            return false;
        }
        if (FollowedByAssignment()) return CommandAsVariable(start, group, slot, entry);
        entry.Check(*this);
        return entry.GoOn;
    }
    bool Assignment() {
        ReadLet(*this, sc);
        return false;
    }
    bool StatementExpected(uint8_t ch) {
        const uint32_t start = fStatementAt;
        if (ch == tsc_Function && sc.GetCharCur() != ' ') {
            const std::string word = Upper(KeywordText(ch, static_cast<uint8_t>(sc.GetCharCur())));
            return Error(start, word + " is a function of this BASIC, not a variable: " +
                                    StopsWith(err_StatementExpected, ""));
        }
        return Error(start, StopsWith(err_StatementExpected, ""));
    }

    // The text after the statement, which the run never reads.
    void Rest() {
        if (fStatementFailed || fRestExplained) return;
        sc.SkipSpaces();
        if (sc.GetEndOfLine()) return;
        const uint32_t at = sc.fLinePos;
        const char c = sc.GetCharCur();
        std::string sentence = "the rest of the line is never run: the statement ends before it";
        if (c == '^')
            sentence = PowerSentence(at);
        else if (static_cast<uint8_t>(c) == tsc_Statement && sc.TextAt(at + 1, 1) == std::string_view("\x03", 1))
            sentence = "the rest of the line is never run: there is no ELSE; write a second IF with the opposite "
                       "condition";
        else if (c == ',' && fInPrint)
            sentence = "the rest of the line is never run: PRINT separates its values with ;";
        else if (c == ':')
            sentence = "the rest of the line is never run: one statement per line";
        Find(at, std::move(sentence), true);
    }

    // A keyword that starts a statement, followed by "=".
    bool FollowedByAssignment() {
        const uint32_t pos = sc.fLinePos;
        sc.SkipSpaces();
        const bool assign = sc.GetCharCur() == '=';
        sc.fLinePos = pos;
        return assign;
    }
    bool CommandAsVariable(uint32_t start, uint8_t group, uint8_t slot, const tStatementEntry& entry) {
        const std::string word = Upper(KeywordText(group, slot));
        const std::string head = word + " here is the command: when this line runs it ";
        fRestExplained = true;
        for (const tCommandEffect& e : kCommandEffects)
            if (e.Group == group && e.Slot == slot) {
                Find(start, head + std::string(e.Effect));
                return false;
            }
        // What the command makes of "= ..." itself: its first error.
        const std::size_t before = fFindings.size();
        entry.Check(*this);
        std::string effect = "reads what follows as its own arguments";
        if (fFindings.size() > before) {
            const std::string& said = fFindings[before].Sentence;
            const std::size_t at = said.find("stops with ");
            if (at != std::string::npos) effect = said.substr(at);
            fFindings.resize(before);
        }
        fStatementFailed = true;
        Find(start, head + effect);
        return false;
    }

    // --- the expression reader's sink
    static void Log(const char*) {}
    static void LogFactorStart(char) {}
    int ExpressionStart() {
        if (fDepth++ == 0) fAbandoned = false;
        return static_cast<int>(fStack.size());
    }
    bool ExpressionEnd(int mark, bool ok) {
        --fDepth;
        if (!ok) fStack.resize(std::min<std::size_t>(fStack.size(), static_cast<std::size_t>(mark)));
        return ok;
    }
    void FunctionStart() {
        fAbandoned = false;
        fFunctionAt = sc.fLinePos;
    }
    bool InvalidFactor() {
        if (!fAbandoned) InvalidFactorFinding();
        fAbandoned = true;
        return false;
    }
    int Mark() const { return static_cast<int>(fStack.size()); }
    bool Reserve() {
        fReserveAt = sc.fLinePos;
        if (fStack.size() < static_cast<std::size_t>(kValueStackSize)) return true;
        return Fail(err_ExpressionTooComplex, "");
    }
    tVariableTyp TopType() const { return fStack.empty() ? tVT_Number : fStack.back().Typ; }
    bool Soft(tErrorCode err, std::string_view detail = "") {
        // A literal over 80 characters is reported after it was read.
        const uint32_t at = err == err_StringOverflow ? fReserveAt - 2 : sc.fLinePos;
        if (fStatementFailed) return true;
        const std::string reports = "when this line runs it reports " + QuotedMessage(err, detail);
        // val with a blank before its "(": reported, then read on without it.
        if (err == err_CharExpected && detail == "(" && sc.GetCharCur() == ' ') {
            const std::string name = FunctionNameAt(fFunctionAt);
            Find(fFunctionAt, name + " takes no blank before (: " + reports + "; write " + name + "(");
        } else {
            Find(at, reports);
        }
        return true;
    }
    bool Refuse(tErrorCode err, std::string_view detail) {
        // A function written with a blank before its "(" where it allows none.
        if (err == err_CharExpected && detail == "(" && sc.GetCharCur() == ' ') {
            const std::string name = FunctionNameAt(fFunctionAt);
            Error(fFunctionAt, name + " takes no blank before (: " + StopsWith(err, detail) + "; write " + name +
                                   "(");
        } else {
            Error(err, detail);
        }
        fAbandoned = true;  // the call's own report; no "Invalid factor" finding after it
        return false;
    }
    bool Fail(tErrorCode err, std::string_view detail) {
        if (!fAbandoned) Error(OperandPos(), StopsWith(err, detail));
        fAbandoned = true;
        return false;
    }
    bool Whole(int32_t& n) {
        n = 0;
        if (fStack.empty() || !fStack.back().Literal) return true;
        if (RoundToInt32(fStack.back().Num, n)) return true;
        return Fail(err_BadValue, "");
    }
    void String(std::string_view text) {
        fOperandAt = sc.fLinePos - static_cast<uint32_t>(text.size()) - 2;  // the quote and the length byte
        Push({tVT_String, false, 0, fOperandAt});
    }
    bool NumberLiteral() {
        sc.SkipSpaces();
        const uint32_t at = sc.fLinePos;
        tReal value = 0;
        if (ScanNumberText(sc.fPrgm.view().substr(0, static_cast<std::size_t>(sc.fPrgmLen)), sc.fLinePos, value) !=
            tNumberScan::Ok) {
            fOperandAt = at;
            return Fail(err_ConversionErro, "");
        }
        Push({tVT_Number, true, value, at});
        return true;
    }
    void ReadVariable(std::string_view& name, tVariableTyp& typ) {
        fOperandAt = sc.fLinePos - 1;  // the marker
        ReadVariableToken(sc, name, typ);
    }
    bool Variable(std::string_view name, tVariableTyp typ) {
        const uint32_t at = fOperandAt;
        VariableFindings(at, name, typ);
        Push({typ, false, 0, at});
        return true;
    }
    bool Sign(char c) {
        tOperand& x = fStack.back();
        fOperandAt = x.Pos;
        if (x.Typ != tVT_Number) return Fail(err_OperandsOfWrongType, "");
        if (c == '-') x.Num = -x.Num;
        return true;
    }
    bool Additive(char op) {
        const tOperand right = Pop();
        const tOperand left = Pop();
        fOperandAt = left.Pos;
        if (op == '+' && right.Typ == tVT_String) {
            if (left.Typ != tVT_String) return Fail(err_OperandsNotOfSameType, "");
            Push({tVT_String, false, 0, left.Pos});
            return true;
        }
        if (op == '+' ? left.Typ != tVT_Number : (left.Typ != tVT_Number || right.Typ != tVT_Number))
            return Fail(op == '+' ? err_OperandsNotOfSameType : err_OperandsOfWrongType, "");
        Push({tVT_Number, false, 0, left.Pos});
        return true;
    }
    bool Multiplicative(uint8_t) {
        const tOperand right = Pop();
        const tOperand left = Pop();
        fOperandAt = left.Pos;
        if (left.Typ != tVT_Number || right.Typ != tVT_Number) return Fail(err_OperandsOfWrongType, "");
        Push({tVT_Number, false, 0, left.Pos});
        return true;
    }
    // A comparison of strings is reported by the run, which then goes on
    // with a 0 or 1 (and ends after the line).
    bool Relation(uint8_t) {
        const tOperand right = Pop();
        const tOperand left = Pop();
        if ((left.Typ != tVT_Number || right.Typ != tVT_Number) && !fStatementFailed) {
            Error(left.Pos, "strings cannot be compared: " + StopsWith(err_OperandsOfWrongType, "") +
                                "; compare numbers such as len( or pos( instead");
        }
        Push({tVT_Number, false, 0, left.Pos});
        return true;
    }
    bool Pos(int base, int, int, int32_t) { return Result(base, tVT_Number); }
    bool Len(int base) { return Result(base, tVT_Number); }
    bool Asc(int base) { return Result(base, tVT_Number); }
    bool Chr(int base, int32_t) { return Result(base, tVT_String); }
    bool WholeText(int base, uint8_t, int32_t) { return Result(base, tVT_String); }
    bool Val(int base) { return Result(base, tVT_Number); }
    bool Part(int base, uint8_t, int, int, int) { return Result(base, tVT_String); }
    bool Math(int base, uint8_t) { return Result(base, tVT_Number); }
    bool ConstNumber(uint8_t) {
        Push({tVT_Number, false, 0, fFunctionAt});
        return true;
    }
    bool Key() {
        if (!Reserve()) return false;
        Push({tVT_String, false, 0, fFunctionAt});
        return true;
    }
    bool Rpt() {
        Error(fFunctionAt, "rpt$ is not implemented: when this line runs it writes \"RPT not implentet.\" and stops "
                           "with " + Quoted(RunMessage(err_InvalidFactor, "")));
        fAbandoned = true;
        return false;
    }
    bool Screen(uint8_t) {
        Push({tVT_Number, false, 0, fFunctionAt});
        return true;
    }

    // One expression of a statement; false when the run would fail in it.
    bool Evaluate(tOperand* out = nullptr) {
        fStack.clear();
        fOperandAt = sc.fLinePos;
        if (!tcReader<tcChecker>(*this, sc).Expression() || fStack.size() != 1) return false;
        if (out) *out = fStack.back();
        return true;
    }
    // Evaluate for a number; a string is the error `err`.
    bool EvaluateNumber(tErrorCode err, tOperand* out = nullptr) {
        const uint32_t at = sc.fLinePos;
        tOperand v;
        if (!Evaluate(&v)) return false;
        if (v.Typ != tVT_Number) return Error(at, StopsWith(err, ""));
        if (out) *out = v;
        return true;
    }

    // --- the statement readers' sink
    bool Error(tErrorCode err, const char* detail) { return Error(err, std::string_view(detail)); }
    bool Error(tErrorCode err, const std::string& detail) { return Error(err, std::string_view(detail)); }

    bool IfCondition() {
        fThenExpected = EvaluateNumber(err_ExpressionMustBeInteger);
        return fThenExpected;
    }
    bool IfThen() {
        fThenExpected = false;
        sc.SkipSpaces();
        if (IsDigit(sc.GetCharCur())) {
            const uint32_t at = sc.fLinePos;
            int32_t n = 0;
            sc.ScanInt(n);
            return Error(at, "THEN takes a statement: " + StopsWith(err_VariableExpected, "") + "; write THEN GOTO " +
                                 std::to_string(n));
        }
        fAfterThen = true;
        Statement();  // its own result: the IF's line is finished after it
        return false;
    }
    bool Jump(int32_t n, bool) { return Target(n); }

    void LetVariable(std::string_view& name, tVariableTyp& typ) {
        fStatementStart = sc.fLinePos - 1;  // the variable marker
        ReadVariableToken(sc, name, typ);
        fLetName = std::string(name) + (typ == tVT_String ? "$" : "");
        fLetExpectsEquals = true;
    }
    bool LetValue(std::string_view, tVariableTyp typ) {
        fLetExpectsEquals = false;
        const uint32_t at = sc.fLinePos;
        tOperand v;
        if (!Evaluate(&v)) return false;
        if (v.Typ != typ) return Error(at, StopsWith(err_OperandsNotOfSameType, ""));
        return true;
    }

    bool PrintItem() {
        fInPrint = true;
        return Evaluate();
    }
    static bool PrintEnd() { return true; }

    bool ForStart() { return EvaluateNumber(err_OperandsNotOfSameType, &fForStart); }
    bool ForEnd() {
        const uint32_t at = sc.fLinePos;
        tOperand end;
        if (!EvaluateNumber(err_OperandsNotOfSameType, &end)) return false;
        if (fForStart.Literal && end.Literal && fForStart.Num > end.Num)
            return Error(at, "FOR counts only upwards and this start is above the end: " +
                                 StopsWith(err_SyntaxError, "") + "; count up and subtract from the end");
        return true;
    }
    bool ForStep() {
        const uint32_t at = sc.fLinePos;
        tOperand step;
        if (!EvaluateNumber(err_OperandsNotOfSameType, &step)) return false;
        if (step.Literal && step.Num < 0)
            return Error(at, "STEP cannot be negative: " + StopsWith(err_SyntaxError, "") +
                                 "; count up and subtract from the end");
        return true;
    }
    static bool ForOpen(std::string_view) { return true; }

    static bool OnSelector(std::string_view) { return true; }
    // The list as far as the run may read it: numbers, each with an
    // optional ",", up to a 0 or the first thing that is no number (which
    // the run never reads: the rest of the line from there).
    static void OnListStart(bool) {}
    bool OnEntry(int32_t n, uint32_t at) {
        if (n != 0) TargetAt(at, n);
        return true;
    }
    bool OnListFault(tErrorCode, uint32_t at) {
        sc.fLinePos = at;
        return true;
    }
    static bool OnListEnd() { return true; }

    static bool Remark() { return true; }

    bool InputMarker(char) { return true; }

    // A line number of LIST's range, BREAK or UNBREAK (0 when missing).
    int32_t RangeNumber() {
        int32_t n = 0;
        if (tErrorCode err = sc.ScanInt(n); err != no_Error) Error(err, "");
        return n;
    }
    // An argument of EXECUTE: two strings, then a number.
    bool ExecuteArgument(int i) {
        const uint32_t at = sc.fLinePos;
        tOperand v;
        if (!Evaluate(&v)) return false;
        if ((i < 2) != (v.Typ == tVT_String))
            return Error(at, StopsWith(i < 2 ? err_StringExpected : err_OperandsNotOfSameType, ""));
        return true;
    }
    static bool InputItem(std::string_view, tVariableTyp) { return true; }

    bool ScreenValue(int32_t max, int32_t& value) {
        const uint32_t at = sc.fLinePos;
        tOperand v;
        if (!EvaluateNumber(err_NumberExpected, &v)) return false;
        value = 0;
        if (v.Literal && (!RoundToInt32(v.Num, value) || value < 0 || (max >= 0 && value > max)))
            return Error(at, StopsWith(err_BadValue, ""));
        return true;
    }

    // A line a jump goes to.
    bool Target(int32_t n) { return TargetAt(fNumberAt, n); }
    bool TargetAt(uint32_t at, int32_t n) {
        while (at <= static_cast<uint32_t>(sc.fPrgmLen) && sc.fPrgm[at - 1] == ' ') ++at;
        if (fExists && !fExists(n))
            return Error(at, "line " + std::to_string(n) + " does not exist: " +
                                 StopsWith(err_LineNumberDoesNotExist, std::to_string(n)));
        return true;
    }
    // Where the number a jump reads starts (set before the reader runs).
    uint32_t fNumberAt = 1;

private:
    const tLineExists& fExists;
    std::vector<tOperand> fStack;
    int fDepth = 0;
    bool fAbandoned = false;
    bool fStatementFailed = false;
    bool fRestExplained = false;
    bool fInPrint = false;
    bool fAfterThen = false;  // reading the statement after THEN
    bool fThenExpected = false;  // IF's condition read, THEN not yet
    uint32_t fOperandAt = 1;   // where the operand being read starts
    uint32_t fFunctionAt = 1;  // where the function being read starts
    uint32_t fStatementStart = 1;
    uint32_t fStatementAt = 1;  // where the statement being dispatched starts
    uint32_t fReserveAt = 1;  // the scanner when the last value was reserved
    std::string fLetName;
    bool fLetExpectsEquals = false;  // between an assignment's variable and its "="

    // An assignment without "=": a statement of another BASIC, read as a
    // variable of its name.
    bool ForeignStatement() {
        fLetExpectsEquals = false;
        const std::string stops = StopsWith(err_CharExpected, "=");
        for (const tForeignStatement& f : kForeignStatements)
            if (f.Name == fLetName)
                return Error(fStatementStart, fLetName + " is no statement here: " + stops + "; " + std::string(f.Instead));
        return Error(sc.fLinePos, stops);
    }
    tOperand fForStart;

    void Push(tOperand x) { fStack.push_back(x); }
    tOperand Pop() {
        if (fStack.empty()) return {};
        tOperand x = fStack.back();
        fStack.pop_back();
        return x;
    }
    bool Result(int base, tVariableTyp typ) {
        const uint32_t at = fFunctionAt;
        fStack.resize(std::min<std::size_t>(fStack.size(), static_cast<std::size_t>(base)));
        Push({typ, false, 0, at});
        return true;
    }
    uint32_t OperandPos() const { return fOperandAt; }

    std::string FunctionNameAt(uint32_t at) const {
        if (at + 1 > static_cast<uint32_t>(sc.fPrgmLen)) return "the function";
        return std::string(KeywordText(tsc_Function, static_cast<uint8_t>(sc.fPrgm[at])));
    }

    // The operand at the scanner is no value: a keyword, a function that
    // must stand alone, or an operator in the wrong place.
    void InvalidFactorFinding() {
        const uint32_t at = fFunctionAt;
        const uint8_t c = at <= static_cast<uint32_t>(sc.fPrgmLen) ? static_cast<uint8_t>(sc.fPrgm[at - 1]) : uint8_t{' '};
        if (c == tsc_Function) {
            const std::string name = FunctionNameAt(at);
            Error(at, name + " must be followed by a blank, *, +, -, /, ^ or the end of the line: " +
                          StopsWith(err_InvalidFactor, ""));
            return;
        }
        if (c == tsc_Command || c == tsc_Statement || c == tsc_FileIO || c == tsc_Console) {
            const std::string_view slot = sc.TextAt(at + 1, 1);
            const std::string word = Upper(KeywordText(c, slot.empty() ? uint8_t{0} : static_cast<uint8_t>(slot[0])));
            Error(at, word + " is a word of this BASIC, not a variable: " + StopsWith(err_InvalidFactor, ""));
            return;
        }
        if (fInPrint && sc.GetEndOfStatement() && sc.TextAt(at - 1, 1) == ";") {
            Error(at - 1, "PRINT cannot end with ;: " + StopsWith(err_InvalidFactor, "") +
                              "; the row ends after every PRINT");
            return;
        }
        if (c == '.') {
            Error(at, "a number starts with a digit: " + StopsWith(err_InvalidFactor, "") + "; write 0.");
            return;
        }
        Error(at, StopsWith(err_InvalidFactor, ""));
    }

    // A variable whose name begins with a digit (a product or a signed
    // exponent that the tokenizer made a name), or is a function of
    // another BASIC.
    void VariableFindings(uint32_t at, std::string_view name, tVariableTyp typ) {
        const std::string full = std::string(name) + (typ == tVT_String ? "$" : "");
        if (!name.empty() && IsDigit(name[0])) {
            std::size_t digits = 0;
            while (digits < name.size() && (IsDigit(name[digits]) || name[digits] == '.')) ++digits;
            const char next = sc.GetCharCur();
            if (typ == tVT_Number && digits + 1 == name.size() && name.back() == 'E' && (next == '-' || next == '+')) {
                Find(at, full + " is a variable here: an exponent has no sign; write " +
                             SignedExponent(name.substr(0, digits), next));
                return;
            }
            Find(at, full + " is a variable name here; write " + std::string(name.substr(0, digits)) + " * " +
                         std::string(full.substr(digits)));
            return;
        }
        if (sc.GetCharCur() != '(') return;
        for (const tForeignFunction& f : kForeignFunctions) {
            if (f.Name != full) continue;
            std::string s = "no function " + full + ": read as a variable, and the rest of the line is skipped";
            if (!f.Here.empty()) s += "; write " + std::string(f.Here);
            Find(at, s);
            fRestExplained = true;
            return;
        }
        Find(at, "no function " + full + ": read as a variable, and the rest of the line is skipped");
        fRestExplained = true;
    }

    // The literal that 1E-3 (mantissa "1", sign '-', the digits after it)
    // was meant to be, written without an exponent.
    std::string SignedExponent(std::string_view mantissa, char sign) {
        const uint32_t pos = sc.fLinePos;
        int32_t exp = 0;
        std::string digits;
        uint32_t p = pos + 1;
        while (p <= static_cast<uint32_t>(sc.fPrgmLen) && IsDigit(sc.fPrgm[p - 1]) && digits.size() < 6)
            digits += sc.fPrgm[p++ - 1];
        if (digits.empty()) return std::string(mantissa);
        exp = std::stoi(digits);
        if (sign == '+') return std::string(mantissa) + "E" + digits;
        std::string m(mantissa);
        std::size_t point = m.find('.');
        std::string whole = point == std::string::npos ? m : m.substr(0, point);
        std::string frac = point == std::string::npos ? "" : m.substr(point + 1);
        if (exp > 40) return std::string(mantissa) + "E" + digits + " with the sign after the digits";
        while (static_cast<int32_t>(whole.size()) <= exp) whole.insert(whole.begin(), '0');
        std::string result = whole.substr(0, whole.size() - static_cast<std::size_t>(exp)) + "." +
                             whole.substr(whole.size() - static_cast<std::size_t>(exp)) + frac;
        while (result.size() > 1 && result.back() == '0') result.pop_back();
        if (result.back() == '.') result.pop_back();
        return result;
    }

    // The name of the number variable whose token starts at `pos`, empty
    // for anything else; `end` is then where the token ends.
    std::string NumberVariableAt(uint32_t pos, uint32_t& end) const {
        const std::string_view t = sc.fPrgm.view().substr(0, static_cast<std::size_t>(sc.fPrgmLen));
        const std::size_t i = pos - 1;
        if (pos == 0 || i + 3 > t.size() || static_cast<uint8_t>(t[i]) != tsc_Variable ||
            static_cast<uint8_t>(t[i + 1]) == tVT_String)
            return "";
        const std::size_t len = static_cast<uint8_t>(t[i + 2]);
        if (i + 3 + len > t.size()) return "";
        end = static_cast<uint32_t>(i + 3 + len + 1);
        return std::string(t.substr(i + 3, len));
    }

    // "^" after an expression: what the run takes, and the dialect's power
    // written with the operands as they stand where they are a number or a
    // variable (x and y for anything else).
    std::string PowerSentence(uint32_t at) {
        std::string left = "x", right = "y";
        uint32_t end = 0;
        if (!fStack.empty() && fStack.back().Literal) {
            left = NumberText(fStack.back().Num, '.');
        } else if (!fStack.empty()) {
            if (const std::string name = NumberVariableAt(fStack.back().Pos, end); !name.empty()) {
                tcScanner after = sc;
                after.fLinePos = end;
                after.SkipSpaces();
                if (after.fLinePos == at) left = name;
            }
        }
        tcScanner rest = sc;
        rest.fLinePos = at + 1;
        rest.SkipSpaces();
        tReal value;
        uint32_t p = rest.fLinePos;
        if (ScanNumberText(rest.fPrgm.view().substr(0, static_cast<std::size_t>(rest.fPrgmLen)), p, value) ==
            tNumberScan::Ok)
            right = NumberText(value, '.');
        else if (const std::string name = NumberVariableAt(rest.fLinePos, end); !name.empty())
            right = name;
        std::string s = "^ is no operator here: the value is ";
        s += left == "x" ? "what stands before it" : left;
        return s + "; write exp(" + right + " * ln(" + left + "))";
    }
};

// --- the statements' checking readers (the rows of the dispatch table)

void Check_Nothing(tcChecker&) {}

// RUN [n]
void Check_RunLine(tcChecker& c) {
    if (c.sc.GetEndOfStatement()) return;
    c.fNumberAt = c.sc.fLinePos;
    int32_t n;
    if (tErrorCode err = c.sc.ScanInt(n); err != no_Error) c.Error(err, "");
}

// LIST [n] [-] [m]
void Check_List(tcChecker& c) {
    int32_t start = 0, end = 0;
    ReadListRange(c, c.sc, start, end);
}

// BREAK n, UNBREAK n
void Check_LineNumber(tcChecker& c) { c.RangeNumber(); }

// BYE [n]
void Check_Bye(tcChecker& c) {
    if (!c.sc.GetEndOfStatement()) Check_LineNumber(c);
}

// COMPILE and CALL report that they are not supported.
void Check_Unsupported(tcChecker& c) {
    const uint32_t at = c.sc.fLinePos - 2;  // the keyword's two bytes
    const std::string_view word = KeywordText(static_cast<uint8_t>(c.sc.fPrgm[at - 1]), static_cast<uint8_t>(c.sc.fPrgm[at]));
    c.Error(at, StopsWith(err_NotSupported, word));
}

void Check_Execute(tcChecker& c) { ReadExecute(c, c.sc); }

void Check_If(tcChecker& c) { ReadIf(c, c.sc); }
void Check_For(tcChecker& c) { ReadFor(c, c.sc); }
void Check_On(tcChecker& c) { ReadOn(c, c.sc); }

// NEXT reads nothing; the name of the loop's variable after it is the
// usual way to write it and does no harm.
void Check_Next(tcChecker& c) {
    tcScanner& sc = c.sc;
    const uint32_t pos = sc.fLinePos;
    sc.SkipSpaces();
    if (sc.CheckNextCharacter(static_cast<char>(tsc_Variable))) {
        std::string_view name;
        tVariableTyp typ;
        ReadVariableToken(sc, name, typ);
        sc.SkipSpaces();
        if (sc.GetEndOfLine()) return;
    }
    sc.fLinePos = pos;
}

void Check_Goto(tcChecker& c) {
    c.sc.SkipSpaces();
    c.fNumberAt = c.sc.fLinePos;
    ReadJump(c, c.sc, false);
}
void Check_Gosub(tcChecker& c) {
    c.sc.SkipSpaces();
    c.fNumberAt = c.sc.fLinePos;
    ReadJump(c, c.sc, true);
}

// REM: the rest of the line is a remark.
void Check_Rem(tcChecker& c) { ReadRem(c, c.sc); }

// LET and CONST: variable = expression
void Check_Let(tcChecker& c) { ReadLetKeyword(c, c.sc); }

// PAUSE [seconds]: a number literal.
void Check_Pause(tcChecker& c) {
    tcScanner& sc = c.sc;
    if (sc.GetEndOfStatement()) return;
    tReal v;
    switch (ScanNumberText(sc.fPrgm.view().substr(0, static_cast<std::size_t>(sc.fPrgmLen)), sc.fLinePos, v)) {
        case tNumberScan::Ok: return;
        case tNumberScan::NotANumber: return void(c.Error(err_NumberExpected, ""));
        default: return void(c.Error(err_ConversionErro, ""));
    }
}

// SAVE, LOAD, SAVEBIN, LOADBIN, FILEDELETE: one name; a number names no file.
void Check_FileName(tcChecker& c) {
    const uint32_t at = c.sc.fLinePos;
    tOperand v;
    if (c.Evaluate(&v) && v.Typ != tVT_String) c.Error(at, StopsWith(err_NoFileName, ""));
}
// FILECOPY, FILEMOVE: two names, one after the other.
void Check_FileNames(tcChecker& c) {
    const uint32_t at = c.sc.fLinePos;
    tOperand from, to;
    if (c.Evaluate(&from) && c.Evaluate(&to) && (from.Typ != tVT_String || to.Typ != tVT_String))
        c.Error(at, StopsWith(err_NoFileName, ""));
}

void Check_Input(tcChecker& c) { ReadInput(c, c.sc); }
void Check_Print(tcChecker& c) { ReadPrint(c, c.sc); }

void Check_ScrColor(tcChecker& c) {
    int32_t a, b;
    ReadScreenPair(c, c.sc, CrtClr_White, CrtClr_White, a, b);
}
// The screen's size is known only when the line runs.
void Check_ScrCurPos(tcChecker& c) {
    int32_t a, b;
    ReadScreenPair(c, c.sc, -1, -1, a, b);
}

std::vector<tFinding> CheckLine(std::string_view textScan, const tLineExists& exists) {
    tcChecker c(textScan, exists);
    c.Line();
    std::stable_sort(c.fFindings.begin(), c.fFindings.end(),
                     [](const tFinding& a, const tFinding& b) { return a.Pos < b.Pos; });
    return std::move(c.fFindings);
}

std::string CutSentence(std::size_t length) {
    if (length > 255)
        return "the line has " + std::to_string(length) + " characters: LOAD keeps only the first 255";
    return "the line's tokenized form passes 255 bytes: LOAD drops the rest from here";
}

uint32_t ListingColumn(int32_t nr, std::string_view textScan, uint32_t pos) {
    const std::size_t len = std::min<std::size_t>(pos - 1, textScan.size());
    return static_cast<uint32_t>(std::to_string(nr).size() + 1 + DecodeTextScan(textScan.substr(0, len)).size() + 1);
}
