// The expression parser: one routine per precedence level, evaluating while
// it reads. Operands are pushed on the value stack and each operator
// replaces its two operands by the result. A failing expression reports
// once and unwinds; errors after which evaluation goes on are noted inline.
#include "expression/parser.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <string>

#include "expression/variable.h"
#include "platform/numconv.h"
#include "tokenizer/const.h"

tcParser* gParser = nullptr;

namespace {

// Detail texts of err_BadValue for the operators' faults.
constexpr std::string_view kDivisionByZero = "division by zero";
constexpr std::string_view kResultOutOfRange = "result out of range";
constexpr std::string_view kOperandNot32Bit = "operand does not fit 32 bits";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsRelop(char c) {
    switch (static_cast<uint8_t>(c)) {
        case '=':
        case '<':
        case '>':
        case tsc_LessEqual:
        case tsc_GreaterEqual:
        case tsc_NotEqual:
            return true;
        default:
            return false;
    }
}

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

// The integer operators on two 32-bit patterns; false for mod by zero.
bool IntegerOperation(uint8_t op, int32_t a, int32_t b, long double& result) {
    switch (op) {
        case tsc_Mod:
            if (b == 0) return false;
            result = static_cast<long double>(static_cast<int64_t>(a) % b);  // 64 bits: INT32_MIN mod -1
            return true;
        case tsc_And:
            result = static_cast<long double>(a & b);
            return true;
        case tsc_Or:
            result = static_cast<long double>(a | b);
            return true;
        default:
            result = static_cast<long double>(a ^ b);
            return true;
    }
}

// The comparisons of the expression level on two numbers.
bool RelationHolds(char op, long double left, long double right) {
    switch (static_cast<uint8_t>(op)) {
        case '=': return left == right;
        case '<': return left < right;
        case '>': return left > right;
        case tsc_LessEqual: return !(left > right);
        case tsc_GreaterEqual: return !(left < right);
        default: return !(left == right);
    }
}

}  // namespace

bool tcParser::Fail(tErrorCode err, std::string_view st) {
    StopRecording();
    PrintError(err, st);
    fAbandoned = true;
    return false;
}

// Expression := Simple { ("=" | "<" | ">" | "<=" | ">=" | "<>") Simple }
// On failure the stack top is left one entry above the start (within the
// stack), so a caller that reads the top never leaves the ten entries.
// A stored line's numeric expression is replayed from its recording when
// it has one; otherwise it is read, and recorded if nothing else records.
bool tcParser::Parse_Expression() {
    if (fDepth == 0) fAbandoned = false;
    tcScanner& scan = *gScanner;
    if (fRecordDepth >= 0 || !scan.Cacheable()) return Parse_Expression_Text();
    const uint32_t start = scan.fLinePos;
    if (const tTokenCacheEntry* hit = scan.FindTokenAt(start + tcScanner::kExprKey)) {
        const int16_t base = gTop;
        if (RunCompiled(*static_cast<const tCompiledExpr*>(hit->Item))) {
            scan.fLinePos = hit->EndPos;
            return true;
        }
        gTop = base;  // a fault: reading the text reports it
        return Parse_Expression_Text();
    }
    fRecording = true;
    fRecordDepth = fDepth;
    fRecordCount = 0;
    const bool ok = Parse_Expression_Text();
    if (ok && fRecording) StoreRecord(start, scan.fLinePos);
    fRecording = false;
    fRecordDepth = -1;
    return ok;
}

// Copies the recording into the store of compiled expressions and points
// the expression's cache entry at it. The store is emptied when the
// generation changes, since no entry of an older one can be found again.
void tcParser::StoreRecord(uint32_t start, uint32_t end) {
    if (fCompiledGeneration != gExecGeneration) {
        fCompiled.clear();
        fCompiledGeneration = gExecGeneration;
    }
    if (fCompiled.size() >= kMaxCompiledExprs || fRecordCount == 0) return;
    tTokenCacheEntry* slot = gScanner->TokenSlot(start + tcScanner::kExprKey);
    if (!slot) return;
    tCompiledExpr& code = fCompiled.emplace_back();
    code.Ops = std::make_unique<tExprOp[]>(fRecordCount);
    std::copy(fRecord, fRecord + fRecordCount, code.Ops.get());
    code.Count = fRecordCount;
    slot->Item = &code;
    slot->EndPos = static_cast<uint16_t>(end);
}

// Replays the operations as the grammar's routines perform them: the same
// pushes into the same entries, the same arithmetic in the same order, and
// the same checks, which here end the replay instead of reporting.
bool tcParser::RunCompiled(const tCompiledExpr& code) {
    for (uint16_t i = 0; i < code.Count; ++i) {
        const tExprOp& op = code.Ops[i];
        if (op.Code == kOpNumber || op.Code == kOpVariable) {
            if (gTop >= kValueStackSize) return false;
            ++gTop;
            if (gTop > gStackUsed) gStackUsed = gTop;
            gStackValue[gTop].Typ = tVT_Number;
            gStackValue[gTop].Int = op.Code == kOpNumber ? op.Value : tcVariableNumberList::ItemValue(*op.Item);
        } else if (op.Code == kOpNegate) {
            gStackValue[gTop].Int = -gStackValue[gTop].Int;
        } else if (!ReplayBinary(op.Op)) {
            return false;
        }
    }
    return true;
}

// One two-operand operator on the two top entries (both numbers).
bool tcParser::ReplayBinary(char op) {
    const long double left = gStackValue[gTop - 1].Int;
    const long double right = gStackValue[gTop].Int;
    long double result;
    switch (static_cast<uint8_t>(op)) {
        case '+': result = left + right; break;
        case '-': result = left - right; break;
        case '*': result = left * right; break;
        case '/':
            if (right == 0) return false;
            result = left / right;
            break;
        case tsc_Mod:
        case tsc_And:
        case tsc_Or:
        case tsc_Xor: {
            int32_t a, b;
            if (!RoundToInt32(left, a) || !RoundToInt32(right, b)) return false;
            if (!IntegerOperation(static_cast<uint8_t>(op), a, b, result)) return false;
            break;
        }
        default: {  // a comparison: its 0 or 1 replaces the left operand
            --gTop;
            const bool yes = RelationHolds(op, left, right);
            gStackValue[gTop].Typ = tVT_Number;
            gStackValue[gTop].Int = yes ? 1 : 0;
            return true;
        }
    }
    if (!std::isfinite(result)) return false;
    gStackValue[gTop - 1].Int = result;
    --gTop;
    return true;
}

// Expression := Simple { relop Simple }, read from the text.
bool tcParser::Parse_Expression_Text() {
    if (LogOn()) PrintLog("Parse_Expression-Start");
    int16_t base = gTop;
    ++fDepth;
    bool ok = Parse_Simple_Expression();
    while (ok) {
        char op = gScanner->GetCharCur();  // the term level has skipped the blanks
        if (!IsRelop(op)) break;
        gScanner->GetCharacter();
        ok = Parse_Simple_Expression() && Parse_Relation(op);
        Record(kOpBinary, op, nullptr, 0);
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
        long double result;
        if (op == '+' && right.Typ == tVT_String) {
            if (left.Typ != tVT_String) return Fail(err_OperandsNotOfSameType, "");
            StopRecording();  // (strings are never recorded)
            cat(left.BStr, right.BStr);  // an overflow keeps the left string and goes on
            --gTop;
            continue;
        }
        if (op == '+') {
            if (left.Typ != tVT_Number) return Fail(err_OperandsNotOfSameType, "");
            result = left.Int + right.Int;
        } else {
            if (!BothNumbers()) return Fail(err_OperandsOfWrongType, "");
            result = left.Int - right.Int;
        }
        if (!std::isfinite(result)) return Fail(err_BadValue, kResultOutOfRange);
        left.Int = result;
        --gTop;
        Record(kOpBinary, op, nullptr, 0);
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
        long double left = gStackValue[gTop - 1].Int;
        long double right = gStackValue[gTop].Int;
        long double result;
        if (op == '*') {
            result = left * right;
        } else if (op == '/') {
            if (right == 0) return Fail(err_BadValue, kDivisionByZero);
            result = left / right;
        } else {
            int32_t a, b;
            if (!RoundToInt32(left, a) || !RoundToInt32(right, b)) return Fail(err_BadValue, kOperandNot32Bit);
            if (!IntegerOperation(static_cast<uint8_t>(op), a, b, result)) return Fail(err_BadValue, kDivisionByZero);
        }
        if (!std::isfinite(result)) return Fail(err_BadValue, kResultOutOfRange);
        gStackValue[gTop - 1].Int = result;
        --gTop;
        Record(kOpBinary, op, nullptr, 0);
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
            Record(kOpNegate, c, nullptr, 0);
        }
        return true;
    }
    if (static_cast<uint8_t>(c) == tsc_String) {
        if (LogOn()) PrintLog("Parse_Factor: Text/Hochkomma");
        StopRecording();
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
        Record(kOpNumber, 0, nullptr, gStackValue[gTop].Int);
        return true;
    }
    if (static_cast<uint8_t>(c) == tsc_Variable) {
        if (LogOn()) PrintLog("Parse_Factor: Variable");
        gScanner->GetCharacter();
        return Push_Variable();
    }
    fAbandoned = false;  // tells a refused call from a failed argument
    StopRecording();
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
    if (typ == tVT_String || !item)
        StopRecording();
    else
        Record(kOpVariable, 0, item, 0);
    tStackValue& entry = gStackValue[gTop];
    entry.Typ = typ;
    if (typ == tVT_String)
        SetBStr80(entry.BStr, item ? gVariableString->ItemValue(*item) : std::string_view());
    else
        entry.Int = item ? tcVariableNumberList::ItemValue(*item) : 0;
    return true;
}

// The item is taken from the token cache when the line has run before; a
// name that is not in its store is looked up again each time.
tcVariableList::tVariableItem* tcParser::ReadVariableItem(std::string_view& name, tVariableTyp& typ) {
    tcScanner& scan = *gScanner;
    const uint32_t pos = scan.fLinePos;
    if (const tTokenCacheEntry* hit = scan.FindToken(); hit && hit->Item) {
        // The token is: type byte, length byte, name.
        typ = hit->Typ;
        scan.fLinePos = hit->EndPos;
        name = scan.TextAt(pos + 2, hit->EndPos - pos - 2);
        return static_cast<tcVariableList::tVariableItem*>(hit->Item);
    }
    ReadVariable(name, typ);
    tcVariableList& store = typ == tVT_String ? static_cast<tcVariableList&>(*gVariableString) : *gVariableNumber;
    tcVariableList::tVariableItem* item = store.Find(name);
    if (item) scan.RememberItem(pos, scan.fLinePos, typ, item);
    return item;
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

// left = right on the two top entries; removes the right one when both are
// numbers, else reports and removes nothing.
bool tcParser::CheckStackEqual() {
    if (!BothNumbers()) {
        PrintError(err_OperandsOfWrongType, "");
        return false;
    }
    --gTop;
    return gStackValue[gTop].Int == gStackValue[gTop + 1].Int;
}

// left < right, as CheckStackEqual.
bool tcParser::CheckStackLessThan() {
    if (!BothNumbers()) {
        PrintError(err_OperandsOfWrongType, "");
        return false;
    }
    --gTop;
    return gStackValue[gTop].Int < gStackValue[gTop + 1].Int;
}

// left > right, as CheckStackEqual.
bool tcParser::CheckStackGreaterThan() {
    if (!BothNumbers()) {
        PrintError(err_OperandsOfWrongType, "");
        return false;
    }
    --gTop;
    return gStackValue[gTop].Int > gStackValue[gTop + 1].Int;
}
