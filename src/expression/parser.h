// tcParser: the recursive-descent expression evaluator. It reads the line
// through gScanner while it evaluates and leaves each expression's value as
// one new entry on the value stack; the built-in functions are part of it.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <deque>
#include <memory>
#include <string_view>

#include "diagnostics/func.h"
#include "expression/scanner.h"
#include "expression/variable.h"

struct tVariableRef {
    std::string Name;  // capitals, without "$"
    tVariableTyp Typ = tVT_Number;
};

class tcParser {
public:
    // The routines of the grammar return false when the expression failed
    // after a report (it is then abandoned, see fAbandoned).

    // Expression := Simple { relop Simple }
    bool Parse_Expression();
    // Simple := Term { ("+" | "-") Term }
    bool Parse_Simple_Expression();
    // Term := Factor { ("*" | "/" | "mod" | "and" | "or" | "xor") Factor }
    bool Parse_Term();
    // Factor := "(" Expression ")" | "+" Factor | "-" Factor | string | number | variable | function
    bool Parse_Factor();
    // Reads a variable token whose marker byte the caller has consumed.
    tVariableRef Parse_Variable();
    // Parse_Variable without a copy: the name is a view into the line,
    // valid until the scanner is pointed at another line.
    void ReadVariable(std::string_view& name, tVariableTyp& typ);
    // ReadVariable that also finds the variable's item in its store (null
    // while the variable does not exist). A stored line remembers the item
    // of each of its variable tokens, so a loop looks up each name once.
    tcVariableList::tVariableItem* ReadVariableItem(std::string_view& name, tVariableTyp& typ);
    // A built-in function call at the scanner; false when there is none or
    // the function refused its arguments.
    bool Parse_Function();

    void settrue();
    void setfalse();
    bool CheckStackEqual();
    bool CheckStackLessThan();
    bool CheckStackGreaterThan();

    // True when the expression being evaluated has been abandoned after an
    // error that leaves no usable value (a full stack, an arithmetic fault,
    // an invalid operand, operands of the wrong type). Errors after which
    // evaluation goes on (a string overflow, a comparison of strings) leave
    // it false. Parse_Expression clears it when it starts at the outermost
    // level.
    bool fAbandoned = false;

private:
    int fDepth = 0;  // nesting of Parse_Expression calls

    // A numeric expression of a stored line, as the operations it performed
    // the first time: pushes of literals and variables and the operators in
    // evaluation order. Replaying it gives the same values in the same stack
    // entries as reading the text again; any fault (a full stack, a bad
    // operand) makes the replay give up, and the text is then read the
    // usual way, which reports it. Strings, functions and variables that do
    // not exist yet are never recorded.
    enum tExprCode : uint8_t { kOpNumber, kOpVariable, kOpNegate, kOpBinary };
    struct tExprOp {
        tExprCode Code;
        char Op;  // the operator byte of kOpBinary
        const tcVariableList::tVariableItem* Item;
        long double Value;
    };
    struct tCompiledExpr {
        std::unique_ptr<tExprOp[]> Ops;
        uint16_t Count = 0;
    };
    // Longer expressions are read from the text each time.
    static constexpr uint16_t kMaxRecordedOps = 32;
    // Compiled expressions kept per generation: enough for the expressions
    // of any hot loop, small enough to keep the memory bounded.
    static constexpr std::size_t kMaxCompiledExprs = 2048;

    bool fRecording = false;   // the operations are being recorded
    int fRecordDepth = -1;     // the Parse_Expression level that records, -1 none
    tExprOp fRecord[kMaxRecordedOps];
    uint16_t fRecordCount = 0;
    // Of generation fCompiledGeneration; a deque, so that an entry stays
    // where the token cache points while others are added.
    std::deque<tCompiledExpr> fCompiled;
    uint32_t fCompiledGeneration = 0;

    void Record(tExprCode code, char op, const tcVariableList::tVariableItem* item, long double value) {
        if (!fRecording) return;
        if (fRecordCount >= kMaxRecordedOps) {
            fRecording = false;
            return;
        }
        fRecord[fRecordCount++] = {code, op, item, value};
    }
    void StopRecording() { fRecording = false; }
    // Keeps the recorded expression that ran from `start` to `end`.
    void StoreRecord(uint32_t start, uint32_t end);
    // Replays a compiled expression; false when it met a fault.
    bool RunCompiled(const tCompiledExpr& code);
    // The slow path of Parse_Expression: the text is read.
    bool Parse_Expression_Text();
    bool ReplayBinary(char op);

    // Reports err and abandons the expression; returns false for the caller.
    bool Fail(tErrorCode err, std::string_view st);
    // Makes room for one more entry; err_ExpressionTooComplex when full.
    bool Push() {
        assert(gTop >= 0 && gTop <= kValueStackSize);
        if (gTop >= kValueStackSize) return Fail(err_ExpressionTooComplex, "");
        ++gTop;
        if (gTop > gStackUsed) gStackUsed = gTop;
        return true;
    }
    bool Parse_Relation(char op);
    bool Parse_Factor_Operand();
    bool Push_Variable();
    bool Push_String_Literal();

    // Built-in functions: each reads its arguments and leaves one entry in
    // their place, or returns false (Parse_Factor then reports an invalid
    // factor). `code` is the function's keyword slot.
    bool Parse_Function_Pos(uint8_t code);
    bool Parse_function_Length(uint8_t code);
    bool Parse_Function_Asc(uint8_t code);
    bool Parse_Function_Chr(uint8_t code);
    bool Parse_Function_Str(uint8_t code);
    bool Parse_Function_Val(uint8_t code);
    bool Parse_Function_LeftRightMid(uint8_t code);
    bool Parse_function_Const_Str(uint8_t code);
    bool Parse_Function_Rpt(uint8_t code);
    bool Parse_Function_Math(uint8_t code);
    bool Parse_function_Const_Num(uint8_t code);
    bool Parse_Function_Trig(uint8_t code);
    bool Parse_Function_Screen(uint8_t code);

    // Argument reading for the functions.
    bool Open_Paren(bool blanks_allowed);
    bool Expect_Char(char c);
    bool Argument(tVariableTyp typ);
    bool Argument_Whole(int32_t& value);
    bool Follower_Ok() const;
    bool Push_Number(long double value);
    bool Push_String(std::string_view text);
    bool Set_Result_Number(int16_t base, long double value);
    bool Set_Result_String(int16_t base, std::string_view text);
};

extern tcParser* gParser;
