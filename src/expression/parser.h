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

template <class Sink>
class tcReader;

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
    template <class>
    friend class tcReader;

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
    bool Push_String(std::string_view text);
    bool Set_Result_Number(int16_t base, tReal value);
    bool Set_Result_String(int16_t base, std::string_view text);

    // --- the reader's sink: evaluates on the value stack as it reads
    static void Log(const char* text) {
        if (LogOn()) PrintLog(text);
    }
    static void LogFactorStart(char c) {
        if (LogOn()) PrintLog("Parse_Factor-Start: c=" + std::string(1, c) + ", top=" + std::to_string(gTop));
    }
    int16_t ExpressionStart() {
        if (fDepth == 0) fAbandoned = false;
        if (LogOn()) PrintLog("Parse_Expression-Start");
        ++fDepth;
        return gTop;
    }
    // On failure the stack top is left one entry above the start (within
    // the stack), so a caller that reads the top never leaves the entries.
    bool ExpressionEnd(int16_t base, bool ok) {
        --fDepth;
        if (!ok) {
            gTop = base < kValueStackSize ? static_cast<int16_t>(base + 1) : kValueStackSize;
            return false;
        }
        if (LogOn()) PrintLog("Parse_Expression-Ende");
        return true;
    }
    void FunctionStart() { fAbandoned = false; }  // tells a refused call from a failed argument
    bool InvalidFactor() {
        if (!fAbandoned) PrintError(err_InvalidFactor, "");
        fAbandoned = true;
        return false;
    }
    static int Mark() { return gTop; }
    bool Reserve() { return Push(); }
    static tVariableTyp TopType() { return gStackValue[gTop].Typ; }
    static bool Soft(tErrorCode err, std::string_view detail = "") {
        PrintError(err, detail);
        return true;
    }
    static bool Refuse(tErrorCode err, std::string_view detail) {
        PrintError(err, detail);
        return false;
    }
    bool Whole(int32_t& value);
    static void String(std::string_view text) {
        tStackValue& entry = gStackValue[gTop];
        entry.Typ = tVT_String;
        SetBStr80(entry.BStr, text);
    }
    bool NumberLiteral();
    bool Variable(std::string_view name, tVariableTyp typ);
    bool Sign(char c);
    bool Additive(char op);
    bool Multiplicative(uint8_t op);
    bool Relation(uint8_t op);
    bool Pos(int base, int s_at, int f_at, int32_t n);
    bool Len(int base);
    bool Asc(int base);
    bool Chr(int base, int32_t n);
    bool WholeText(int base, uint8_t code, int32_t n);
    bool Val(int base);
    bool Part(int base, uint8_t code, int s_at, int first_at, int count_at);
    bool Math(int base, uint8_t code);
    bool ConstNumber(uint8_t code);
    bool Key();
    bool Rpt();
    bool Screen(uint8_t code);
};

extern tcParser* gParser;
