// Assignment and console statements: assignment with or without LET, CONST,
// REM, PRINT and its number text, INPUT, the screen statements (ScrClear,
// ScrColor, ScrCurPos, ScrBChar/ScrVCHar/ScrHChar), PAUSE and RANDOMIZE.
#include "platform/real.h"
#include <cstdint>
#include <string>

#include "diagnostics/func.h"
#include "expression/parser.h"
#include "expression/scanner.h"
#include "expression/variable.h"
#include "platform/numconv.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "statement/statement.h"
#include "statement/syntax.h"
#include "tokenizer/const.h"

namespace {

// INPUT's edit field: one screen row's worth, the length of a BASIC string.
constexpr int32_t kInputFieldWidth = 80;
// PAUSE waits in slices of this many milliseconds (a hundredth of its unit).
constexpr uint32_t kPauseSliceMs = 10;
// The block that ScrBChar, ScrVCHar and ScrHChar draw.
constexpr char kBlockChar = 'x';
constexpr int32_t kBlockX = 5, kBlockY = 8, kBlockWidth = 5, kBlockHeight = 26;

constexpr std::string_view kPauseTooLongText = "pause does not fit 32 bits";

// Stores a value that INPUT read; a constant keeps its value silently.
bool StoreInput(const tVariableRef& ref, const std::string& text) {
    if (ref.Typ == tVT_String) {
        gVariableString->SetValue(ref.Name, kVarPropNone, text);
        return true;
    }
    tReal value = 0;
    if (!text.empty() && TextToNumber(text, value) != 0) {
        PrintError(err_ConversionErro, "");
        return false;
    }
    gVariableNumber->SetValue(ref.Name, kVarPropNone, value);
    return true;
}

}  // namespace

// The reading sink of assignment and PRINT: each part acts as it is read.
struct tReadingAssignment {
    tcStatement& x;
    tVariableProperties prop = kVarPropNone;
    tcVariableList::tVariableItem* item = nullptr;  // LET's variable, found before the value
    bool printFailed = false;

    static bool Error(tErrorCode err, std::string_view detail) {
        PrintError(err, detail);
        return false;
    }
    static void Log(const char* text) { PrintLog(text); }
    static bool Remark() { return true; }
    [[gnu::always_inline]] void LetVariable(std::string_view& name, tVariableTyp& typ) {
        item = gParser->ReadVariableItem(name, typ);
        PrintLog(typ == tVT_String ? "do_Stmt_Let:String" : "do_Stmt_Let:Number");
    }
    [[gnu::always_inline]] bool LetValue(std::string_view name, tVariableTyp typ) {
        const tStackValue* v = tcStatement::Evaluate();
        if (!v) return false;
        if (v->Typ != typ) return Error(err_OperandsNotOfSameType, "");
        tErrorCode err;
        if (item)
            err = typ == tVT_String ? gVariableString->SetItemValue(*item, v->BStr.view())
                                    : tcVariableNumberList::SetItemValue(*item, v->Int);
        else
            err = tcStatement::StoreNewVariable(name, typ, prop, *v);
        if (err != no_Error) PrintError(err, name);
        return true;
    }

    bool PrintItem() {
        const tStackValue* v = tcStatement::Evaluate();
        printFailed = !v;
        if (!v) return false;
        x.Do_Stmt_Print_Stack(*v);
        return true;
    }
    bool PrintEnd() {
        x.EndPrintRow(printFailed);
        return true;
    }
};

// INPUT's sink: an edit field for each variable as it is read.
struct tReadingInput {
    tcStatement& x;
    static bool Error(tErrorCode err, std::string_view detail) {
        PrintError(err, detail);
        return false;
    }
    static void InputMarker(char ch) {
        if (LogOn()) PrintLog(std::to_string(static_cast<uint8_t>(ch)));
    }
    static void ReadVariable(std::string_view& name, tVariableTyp& typ) { gParser->ReadVariable(name, typ); }
    bool InputItem(std::string_view name, tVariableTyp typ) {
        const tVariableRef ref{std::string(name), typ};  // a copy: the field may take long
        std::string text;
        {
            const tProgramHold hold;
            text = gScreen->ReadString(kInputFieldWidth);
            gScreen->NextLine();
        }
        if (LogOn()) PrintLog("InputBasicString:" + text);
        // Ctrl+C: the field had no answer, so the variable keeps its value;
        // the run stops after this line, and CONTINUE asks again.
        if (InterruptPending()) {
            x.fRepeatStopLine = x.fProgRun;
            return false;
        }
        return StoreInput(ref, text);
    }
};

// The sink of ScrColor's and ScrCurPos's pair: each value rounded and checked.
struct tReadingScreenPair {
    tcStatement& x;
    static bool Error(tErrorCode err, std::string_view detail) {
        PrintError(err, detail);
        return false;
    }
    bool ScreenValue(int32_t max, int32_t& value) { return x.ReadScreenValue(max, value); }
};

// variable = expression, entered right after the variable marker.
// The variable's item is found before the expression is evaluated, but only
// written after it; a variable that does not exist yet is created.
void tcStatement::Do_Stmt_Let(tVariableProperties VarProp) {
    tReadingAssignment sink{*this, VarProp};
    ReadLet(sink, *gScanner);
}

// LET or CONST, after the keyword: the variable marker, then the assignment.
void tcStatement::LetStatement(tVariableProperties VarProp) {
    tReadingAssignment sink{*this, VarProp};
    ReadLetKeyword(sink, *gScanner);
}

// An assignment to a name its store did not hold when the statement began.
// The store creates it (or, should it exist by now, assigns it).
tErrorCode tcStatement::StoreNewVariable(std::string_view name, tVariableTyp typ, tVariableProperties VarProp,
                                         const tStackValue& v) {
    return typ == tVT_String ? gVariableString->SetValue(name, VarProp, v.BStr.view())
                             : gVariableNumber->SetValue(name, VarProp, v.Int);
}

// CONST variable = expression: creates the variable as a constant.
void tcStatement::Do_Stmt_Const() {
    PrintLog("do_Stmt_Const");
    LetStatement(kVarPropConstant);
}

// REM: the rest of the line is a comment.
void tcStatement::Do_Stmt_Rem() {
    tReadingAssignment sink{*this};
    ReadRem(sink, *gScanner);
}

// RANDOMIZE: re-seeds rnd from the clock.
void tcStatement::Do_Stmt_Randomize() {
    PrintLog("do_Stmt_Randomize");
    Randomize();
}

// PAUSE waits for a key; PAUSE seconds sleeps (a Ctrl+C cuts it short).
void tcStatement::Do_Stmt_Pause() {
    PrintLog("do_Stmt_Pause");
    if (gScanner->GetEndOfStatement()) {
        const tProgramHold hold;
        gScreen->ReadKey();
        return;
    }
    const tReal seconds = gScanner->GetNumber();
    if (LogOn()) PrintLog("do_Stmt_Pause: Wait:" + ExpText23(seconds) + " sec");
    int32_t count;
    if (!RoundToInt32(seconds * 100, count)) {
        PrintError(err_BadValue, kPauseTooLongText);
        return;
    }
    const tProgramHold hold;
    for (int64_t i = 0; i <= count; ++i)
        if (!SysSleep(kPauseSliceMs)) return;
}

// INPUT variable,variable,...: one edit field per variable, each on its own
// row. No prompt is written.
void tcStatement::Do_Stmt_Input() {
    PrintLog("do_Stmt_Input");
    tReadingInput sink{*this};
    ReadInput(sink, *gScanner);
}

// PRINT expression; expression; ...: the values one after the other, then
// the line end, which is written also after a failed expression.
void tcStatement::Do_Stmt_Print() {
    PrintLog("do_Stmt_Print");
    tReadingAssignment sink{*this};
    ReadPrint(sink, *gScanner);
}

// After a failed value the line end sets the report apart on the screen.
// Where reports go to standard error (a script run), the output holds only
// what the program wrote, so a failed PRINT leaves its row as it is.
void tcStatement::EndPrintRow(bool failed) {
    if (failed && ReportsOnStdErr()) return;
    const tProgramHold hold;
    gScreen->NextLine();
}

// Writes one value at the cursor: a string as it is, a number as its text.
void tcStatement::Do_Stmt_Print_Stack(const tStackValue& Value) {
    const tProgramHold hold;
    if (Value.Typ == tVT_String)
        gScreen->Write(Value.BStr.view());
    else if (Value.Typ == tVT_Number)
        gScreen->Write(NumberText(Value.Int, GetDecimalSeparator()));
}

// ScrClear: blanks the screen; the cursor goes to the top-left corner.
void tcStatement::Do_Stmt_ScrClear() {
    PrintLog("do_Stmt_TxtClear");
    gScreen->ClrScr();
}

// ScrColor(foreground, background), each 0..15.
void tcStatement::Do_Stmt_ScrColor() {
    PrintLog("do_Stmt_TxtColor");
    int32_t fg, bg;
    if (!ReadScreenPair(CrtClr_White, CrtClr_White, fg, bg)) return;
    gScreen->SetTextColorFG(static_cast<tCrtColor>(fg));
    gScreen->SetTextColorBG(static_cast<tCrtColor>(bg));
}

// ScrCurPos(row, column), within the text area (both bounds included).
void tcStatement::Do_Stmt_ScrCurPos() {
    PrintLog("do_Stmt_TxtCurPos");
    int32_t row, column;
    if (!ReadScreenPair(gScreen->fWinSize.Y, gScreen->fWinSize.X, row, column)) return;
    gScreen->SetCursorPos(column, row);
}

// ScrBChar, ScrVCHar, ScrHChar: a fixed block of "x"; no argument is read.
void tcStatement::Do_Stmt_ScrBHVChar() {
    PrintLog("do_Stmt_BHVChar");
    gScreen->WriteBoxFill(kBlockChar, kBlockX, kBlockY, kBlockWidth, kBlockHeight, true);
}

// Reads "(a, b)" through the statement syntax. False after a report.
bool tcStatement::ReadScreenPair(int32_t maxA, int32_t maxB, int32_t& a, int32_t& b) {
    tReadingScreenPair sink{*this};
    return ::ReadScreenPair(sink, *gScanner, maxA, maxB, a, b);
}

// One number argument, rounded (halves to even) and checked against 0..max.
bool tcStatement::ReadScreenValue(int32_t max, int32_t& value) {
    const tStackValue* v = EvaluateNumber(err_NumberExpected);
    if (!v) return false;
    if (!RoundToInt32(v->Int, value) || value < 0 || value > max) {
        PrintError(err_BadValue, "");
        return false;
    }
    return true;
}
