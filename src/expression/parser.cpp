// The expression parser: one routine per precedence level, evaluating while
// it reads. Operands are pushed on the value stack and each operator
// replaces its two operands by the result. A failing expression reports
// once and unwinds; errors after which evaluation goes on are noted inline.
#include "platform/real.h"
#include "expression/parser.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "expression/operations.h"
#include "expression/variable.h"
#include "platform/numconv.h"
#include "tokenizer/const.h"

tcParser* gParser = nullptr;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsTermOp(char c) {
    switch (static_cast<uint8_t>(c)) {
        case '*':
        case '/':
        case tsc_Mod:
        case tsc_And:
        case tsc_Or:
        case tsc_Xor:
            return true;
        default:
            return false;
    }
}

bool BothNumbers() { return gStackValue[gTop - 1].Typ == tVT_Number && gStackValue[gTop].Typ == tVT_Number; }

}  // namespace

bool tcParser::Fail(tErrorCode err, std::string_view st) {
    PrintError(err, st);
    fAbandoned = true;
    return false;
}

// Expression := Simple { ("=" | "<" | ">" | "<=" | ">=" | "<>") Simple }
// On failure the stack top is left one entry above the start (within the
// stack), so a caller that reads the top never leaves the ten entries.
bool tcParser::Parse_Expression() {
    if (fDepth == 0) fAbandoned = false;
    if (LogOn()) PrintLog("Parse_Expression-Start");
    int16_t base = gTop;
    ++fDepth;
    bool ok = Parse_Simple_Expression();
    while (ok) {
        char op = gScanner->GetCharCur();  // the term level has skipped the blanks
        if (!IsRelationOperator(static_cast<uint8_t>(op))) break;
        gScanner->GetCharacter();
        ok = Parse_Simple_Expression() && Parse_Relation(op);
    }
    --fDepth;
    if (!ok) {
        gTop = base < kValueStackSize ? static_cast<int16_t>(base + 1) : kValueStackSize;
        return false;
    }
    if (LogOn()) PrintLog("Parse_Expression-Ende");
    return true;
}

// Replaces the two operands by 1 or 0. Operands that are not both numbers
// are reported; the top entry still becomes 1 or 0 and evaluation goes on.
bool tcParser::Parse_Relation(char op) {
    bool result;
    switch (static_cast<uint8_t>(op)) {
        case '=': result = CheckStackEqual(); break;
        case '<': result = CheckStackLessThan(); break;
        case '>': result = CheckStackGreaterThan(); break;
        case tsc_LessEqual: result = !CheckStackGreaterThan(); break;
        case tsc_GreaterEqual: result = !CheckStackLessThan(); break;
        default: result = !CheckStackEqual(); break;
    }
    if (result)
        settrue();
    else
        setfalse();
    return true;
}

// Simple := Term { ("+" | "-") Term }
bool tcParser::Parse_Simple_Expression() {
    if (LogOn()) PrintLog("Parse_Simple_Expression-Start");
    if (!Parse_Term()) return false;
    for (;;) {
        char op = gScanner->GetCharCur();  // the term level has skipped the blanks
        if (op != '+' && op != '-') break;
        gScanner->GetCharacter();
        if (!Parse_Term()) return false;
        tStackValue& left = gStackValue[gTop - 1];
        const tStackValue& right = gStackValue[gTop];
        if (op == '+' && right.Typ == tVT_String) {
            if (left.Typ != tVT_String) return Fail(err_OperandsNotOfSameType, "");
            cat(left.BStr, right.BStr);  // an overflow keeps the left string and goes on
            --gTop;
            continue;
        }
        if (op == '+' ? left.Typ != tVT_Number : !BothNumbers())
            return Fail(op == '+' ? err_OperandsNotOfSameType : err_OperandsOfWrongType, "");
        std::string_view detail;
        tReal result;
        if (tErrorCode err = NumberOperation(static_cast<uint8_t>(op), left.Int, right.Int, result, detail);
            err != no_Error)
            return Fail(err, detail);
        left.Int = result;
        --gTop;
    }
    if (LogOn()) PrintLog("Parse_Simple_Expression-Ende");
    return true;
}

// Term := Factor { ("*" | "/" | "mod" | "and" | "or" | "xor") Factor }
// It skips the blanks after every operand, also after the last one, so the
// levels above find the next operator at the scanner.
bool tcParser::Parse_Term() {
    if (LogOn()) PrintLog("Parse_Term-Start");
    if (!Parse_Factor()) return false;
    for (;;) {
        gScanner->SkipSpaces();
        char op = gScanner->GetCharCur();
        if (!IsTermOp(op)) break;
        gScanner->GetCharacter();
        if (!Parse_Factor()) return false;
        if (!BothNumbers()) return Fail(err_OperandsOfWrongType, "");
        std::string_view detail;
        tReal result;
        if (tErrorCode err = NumberOperation(static_cast<uint8_t>(op), gStackValue[gTop - 1].Int,
                                             gStackValue[gTop].Int, result, detail);
            err != no_Error)
            return Fail(err, detail);
        gStackValue[gTop - 1].Int = result;
        --gTop;
    }
    if (LogOn()) PrintLog("Parse_Term-Ende");
    return true;
}

// Factor := "(" Expression ")" | "+" Factor | "-" Factor | string | number | variable | function
bool tcParser::Parse_Factor() {
    if (LogOn())
        PrintLog("Parse_Factor-Start: c=" + std::string(1, gScanner->GetCharCur()) + ", top=" + std::to_string(gTop));
    gScanner->SkipSpaces();
    if (!Parse_Factor_Operand()) return false;
    if (LogOn()) PrintLog("Parse_Factor-Ende");
    return true;
}

// The operand at the scanner, tried in the grammar's order.
[[gnu::always_inline]] inline bool tcParser::Parse_Factor_Operand() {
    char c = gScanner->GetCharCur();
    if (c == '(') {
        if (LogOn()) PrintLog("Parse_Factor: Klammer auf");
        gScanner->GetCharacter();
        if (!Parse_Expression()) return false;
        if (!gScanner->CheckNextCharacter(')')) return Fail(err_CharExpected, ")");
        return true;
    }
    if (c == '+' || c == '-') {
        if (LogOn()) PrintLog(c == '+' ? "Parse_Factor: + / Addieren" : "Parse_Factor: - / Subtrahieren");
        gScanner->GetCharacter();
        if (!Parse_Factor()) return false;
        if (gStackValue[gTop].Typ != tVT_Number) return Fail(err_OperandsOfWrongType, "");
        if (c == '-') {
            gStackValue[gTop].Int = -gStackValue[gTop].Int;
        }
        return true;
    }
    if (static_cast<uint8_t>(c) == tsc_String) {
        if (LogOn()) PrintLog("Parse_Factor: Text/Hochkomma");
        return Push_String_Literal();
    }
    if (IsDigit(c)) {
        if (LogOn()) PrintLog("Parse_Factor: Zahl");
        if (!Push()) return false;
        gStackValue[gTop].Typ = tVT_Number;
        if (!gScanner->ReadNumber(gStackValue[gTop].Int)) {
            fAbandoned = true;
            return false;
        }
        return true;
    }
    if (static_cast<uint8_t>(c) == tsc_Variable) {
        if (LogOn()) PrintLog("Parse_Factor: Variable");
        gScanner->GetCharacter();
        return Push_Variable();
    }
    fAbandoned = false;  // tells a refused call from a failed argument
    if (Parse_Function()) return true;
    if (!fAbandoned) PrintError(err_InvalidFactor, "");
    fAbandoned = true;
    return false;
}

// A string literal: quote, length byte, characters, quote. A literal that
// announces more than 80 characters is reported and its first 80 are used.
bool tcParser::Push_String_Literal() {
    gScanner->GetCharacter();
    auto len = static_cast<uint8_t>(gScanner->GetCharacter());
    if (!Push()) return false;
    std::string_view text = gScanner->GetString(len);
    if (len > kMaxBasicString) PrintError(err_StringOverflow, "");
    tStackValue& entry = gStackValue[gTop];
    entry.Typ = tVT_String;
    SetBStr80(entry.BStr, text);
    gScanner->GetCharacter();  // the closing quote
    return true;
}

// A variable's value from its store; an unassigned one reads as 0 or "".
[[gnu::always_inline]] inline bool tcParser::Push_Variable() {
    if (!Push()) return false;
    std::string_view name;
    tVariableTyp typ;
    const tcVariableList::tVariableItem* item = ReadVariableItem(name, typ);
    tStackValue& entry = gStackValue[gTop];
    entry.Typ = typ;
    if (typ == tVT_String)
        SetBStr80(entry.BStr, item ? gVariableString->ItemValue(*item) : std::string_view());
    else
        entry.Int = item ? tcVariableNumberList::ItemValue(*item) : 0;
    return true;
}

// Reads the variable token and finds its item (null for an absent name).
tcVariableList::tVariableItem* tcParser::ReadVariableItem(std::string_view& name, tVariableTyp& typ) {
    ReadVariable(name, typ);
    tcVariableList& store = typ == tVT_String ? static_cast<tcVariableList&>(*gVariableString) : *gVariableNumber;
    return store.Find(name);
}

// Reads type byte, length byte and name; the name is a view into the line.
void tcParser::ReadVariable(std::string_view& name, tVariableTyp& typ) {
    if (LogOn()) PrintLog("Parse_Varible");
    typ = gScanner->GetCharacter() == tVT_String ? tVT_String : tVT_Number;
    auto len = static_cast<uint8_t>(gScanner->GetCharacter());
    name = gScanner->GetString(len);
    if (LogOn()) PrintLog("Parse_Varible:" + std::string(name) + "," + std::to_string(static_cast<int32_t>(typ)));
}

tVariableRef tcParser::Parse_Variable() {
    std::string_view name;
    tVariableRef ref;
    ReadVariable(name, ref.Typ);
    ref.Name = std::string(name);
    return ref;
}

void tcParser::settrue() {
    gStackValue[gTop].Typ = tVT_Number;
    gStackValue[gTop].Int = 1;
}

void tcParser::setfalse() {
    gStackValue[gTop].Typ = tVT_Number;
    gStackValue[gTop].Int = 0;
}

// Compares the two top entries with the relation `op`; removes the right one
// when both are numbers, else reports and removes nothing.
bool tcParser::CheckStackRelation(uint8_t op) {
    if (!BothNumbers()) {
        PrintError(err_OperandsOfWrongType, "");
        return false;
    }
    --gTop;
    return RelationHolds(op, gStackValue[gTop].Int, gStackValue[gTop + 1].Int);
}

// left = right, left < right and left > right, as CheckStackRelation.
bool tcParser::CheckStackEqual() { return CheckStackRelation('='); }
bool tcParser::CheckStackLessThan() { return CheckStackRelation('<'); }
bool tcParser::CheckStackGreaterThan() { return CheckStackRelation('>'); }
