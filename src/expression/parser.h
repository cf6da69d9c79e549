// tcParser: the recursive-descent expression evaluator. It reads the line
// through gScanner while it evaluates and leaves each expression's value as
// one new entry on the value stack; the built-in functions are part of it.
#pragma once

#include "platform/real.h"
#include <cassert>
#include <cstdint>
#include <string>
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
    // while the variable does not exist).
    tcVariableList::tVariableItem* ReadVariableItem(std::string_view& name, tVariableTyp& typ);
    // A built-in function call at the scanner; false when there is none or
    // the function refused its arguments.
    bool Parse_Function();

    void settrue();
    void setfalse();
    bool CheckStackEqual();
    bool CheckStackLessThan();
    bool CheckStackGreaterThan();
    bool CheckStackRelation(uint8_t op);

    // True when the expression being evaluated has been abandoned after an
    // error that leaves no usable value (a full stack, an arithmetic fault,
    // an invalid operand, operands of the wrong type). Errors after which
    // evaluation goes on (a string overflow, a comparison of strings) leave
    // it false. Parse_Expression clears it when it starts at the outermost
    // level.
    bool fAbandoned = false;

private:
    int fDepth = 0;  // nesting of Parse_Expression calls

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
    bool Push_Number(tReal value);
    bool Push_String(std::string_view text);
    bool Set_Result_Number(int16_t base, tReal value);
    bool Set_Result_String(int16_t base, std::string_view text);
};

extern tcParser* gParser;
