// tcParser: the recursive-descent expression evaluator. It reads the line
// through gScanner while it evaluates and leaves each expression's value as
// one new entry on the value stack; the built-in functions are part of it.
#pragma once

#include <cstdint>
#include <string>

#include "expression/scanner.h"

struct tVariableRef {
    std::string Name;  // capitals, without "$"
    tVariableTyp Typ = tVT_Number;
};

class tcParser {
public:
    // Expression := Simple { relop Simple }
    void Parse_Expression();
    // Simple := Term { ("+" | "-") Term }
    void Parse_Simple_Expression();
    // Term := Factor { ("*" | "/" | "mod" | "and" | "or" | "xor") Factor }
    void Parse_Term();
    // Factor := "(" Expression ")" | "+" Factor | "-" Factor | string | number | variable | function
    bool Parse_Factor();
    // Reads a variable token whose marker byte the caller has consumed.
    tVariableRef Parse_Variable();
    bool Parse_Function();

    void settrue();
    void setfalse();
    bool CheckStackEqual();
    bool CheckStackLessThan();
    bool CheckStackGreaterThan();

    // True when the expression being evaluated has been abandoned after an
    // error that leaves no usable value (a full stack, an arithmetic fault).
    // Parse_Expression clears it when it starts at the outermost level.
    bool fAbandoned = false;

private:
    int fDepth = 0;  // nesting of Parse_Expression calls
};

extern tcParser* gParser;
