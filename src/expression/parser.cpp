// The evaluating parser: the reader's sink that computes while it reads.
// Operands are pushed on the value stack and each operator replaces its two
// operands by the result. A failing expression reports once and unwinds;
// errors after which evaluation goes on are noted inline.
#include "platform/real.h"
#include "expression/parser.h"

#include <cassert>
#include <cstdint>
#include <string>

#include "expression/operations.h"
#include "expression/reader.h"
#include "expression/variable.h"
#include "platform/numconv.h"
#include "tokenizer/const.h"

tcParser* gParser = nullptr;

namespace {

bool BothNumbers() { return gStackValue[gTop - 1].Typ == tVT_Number && gStackValue[gTop].Typ == tVT_Number; }

}  // namespace

bool tcParser::Parse_Expression() { return tcReader<tcParser>(*this, *gScanner).Expression(); }
bool tcParser::Parse_Simple_Expression() { return tcReader<tcParser>(*this, *gScanner).Simple(); }
bool tcParser::Parse_Term() { return tcReader<tcParser>(*this, *gScanner).Term(); }
bool tcParser::Parse_Factor() { return tcReader<tcParser>(*this, *gScanner).Factor(); }

bool tcParser::Fail(tErrorCode err, std::string_view st) {
    PrintError(err, st);
    fAbandoned = true;
    return false;
}

// Replaces the two operands by 1 or 0. Operands that are not both numbers
// are reported; the top entry still becomes 1 or 0 and evaluation goes on.
bool tcParser::Relation(uint8_t op) {
    bool result;
    switch (op) {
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

// "+" joins two strings (an overflow keeps the left string and goes on) or
// adds two numbers; "-" subtracts.
bool tcParser::Additive(char op) {
    tStackValue& left = gStackValue[gTop - 1];
    const tStackValue& right = gStackValue[gTop];
    if (op == '+' && right.Typ == tVT_String) {
        if (left.Typ != tVT_String) return Fail(err_OperandsNotOfSameType, "");
        cat(left.BStr, right.BStr);
        --gTop;
        return true;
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
    return true;
}

bool tcParser::Multiplicative(uint8_t op) {
    if (!BothNumbers()) return Fail(err_OperandsOfWrongType, "");
    std::string_view detail;
    tReal result;
    if (tErrorCode err = NumberOperation(op, gStackValue[gTop - 1].Int, gStackValue[gTop].Int, result, detail);
        err != no_Error)
        return Fail(err, detail);
    gStackValue[gTop - 1].Int = result;
    --gTop;
    return true;
}

// A sign before a factor: the factor must be a number.
bool tcParser::Sign(char c) {
    if (gStackValue[gTop].Typ != tVT_Number) return Fail(err_OperandsOfWrongType, "");
    if (c == '-') gStackValue[gTop].Int = -gStackValue[gTop].Int;
    return true;
}

// The number literal at the scanner into the entry just pushed.
bool tcParser::NumberLiteral() {
    gStackValue[gTop].Typ = tVT_Number;
    if (!gScanner->ReadNumber(gStackValue[gTop].Int)) {
        fAbandoned = true;
        return false;
    }
    return true;
}

// A variable's value from its store; an unassigned one reads as 0 or "".
bool tcParser::Variable(std::string_view name, tVariableTyp typ) {
    tcVariableList& store = typ == tVT_String ? static_cast<tcVariableList&>(*gVariableString) : *gVariableNumber;
    const tcVariableList::tVariableItem* item = store.Find(name);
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
    ReadVariableToken(*gScanner, name, typ);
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
