// tcReader: the grammar of expressions, written once. It reads the tokens at
// a scanner and hands every value it recognises to a sink: the evaluating
// parser computes as it reads, the line compiler builds the compiled form.
// The sink decides what a fault means (a report, or a refusal to compile).
#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/func.h"
#include "expression/operations.h"
#include "expression/scanner.h"
#include "platform/numconv.h"
#include "tokenizer/const.h"

// True for the operators of the term level.
[[gnu::always_inline]] inline bool IsTermOperator(char c) {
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

// A variable token after its marker: type byte, length byte and name (a
// view into the line; fewer bytes where the line ends before them).
inline void ReadVariableToken(tcScanner& scan, std::string_view& name, tVariableTyp& typ) {
    typ = scan.GetCharacter() == tVT_String ? tVT_String : tVT_Number;
    auto len = static_cast<uint8_t>(scan.GetCharacter());
    name = scan.GetString(len);
}

// The statement keyword `slot` at the scanner (after blanks), consumed;
// false, with the scanner where it was, for anything else.
inline bool CheckStatementToken(tcScanner& scan, uint8_t slot) {
    scan.SkipSpaces();
    const uint32_t pos = scan.fLinePos;
    if (scan.GetCharacter() == static_cast<char>(tsc_Statement) && scan.GetCharacter() == static_cast<char>(slot))
        return true;
    scan.fLinePos = pos;
    return false;
}

// The sink's part, for a sink S:
//   Mark() -> int                  the number of values it holds
//   Reserve() -> bool              room for one more value
//   TopType() -> tVariableTyp      the type of the last value
//   Number(v), String(text)        a literal value (after Reserve)
//   NumberLiteral() -> bool        the literal at the scanner (after Reserve)
//   ReadVariable(name, typ), Variable(name, typ) -> bool   (after Reserve)
//   Sign(c), Additive(op), Multiplicative(op), Relation(op) -> bool
//   the functions' results: Pos, Len, Asc, Chr, WholeText, Val, Part, Math,
//     ConstNumber, Key, Rpt, Screen
//   Soft(err, detail) -> bool   a fault after which reading goes on (true) or not
//   Refuse(err, detail)   a fault that ends the function call (false)
//   Fail(err, detail)     a fault that abandons the expression (false)
//   Whole(n) -> bool      the last value as a whole number
//   Log(text), LogFactorStart(c), ExpressionStart(), ExpressionEnd(mark, ok),
//   FunctionStart(), InvalidFactor()
template <class Sink>
class tcReader {
public:
    tcReader(Sink& sink, tcScanner& scan) : s(sink), sc(scan) {}

    // Expression := Simple { ("=" | "<" | ">" | "<=" | ">=" | "<>") Simple }
    bool Expression() {
        const auto mark = s.ExpressionStart();
        bool ok = Simple();
        while (ok) {
            const auto op = static_cast<uint8_t>(sc.GetCharCur());  // the term level has skipped the blanks
            if (!IsRelationOperator(op)) break;
            sc.GetCharacter();
            ok = Simple() && s.Relation(op);
        }
        return s.ExpressionEnd(mark, ok);
    }

    // Simple := Term { ("+" | "-") Term }
    bool Simple() {
        s.Log("Parse_Simple_Expression-Start");
        if (!Term()) return false;
        for (;;) {
            const char op = sc.GetCharCur();  // the term level has skipped the blanks
            if (op != '+' && op != '-') break;
            sc.GetCharacter();
            if (!Term() || !s.Additive(op)) return false;
        }
        s.Log("Parse_Simple_Expression-Ende");
        return true;
    }

    // Term := Factor { ("*" | "/" | "mod" | "and" | "or" | "xor") Factor }
    // It skips the blanks after every operand, also after the last one, so
    // the levels above find the next operator at the scanner.
    bool Term() {
        s.Log("Parse_Term-Start");
        if (!Factor()) return false;
        for (;;) {
            sc.SkipSpaces();
            const char op = sc.GetCharCur();
            if (!IsTermOperator(op)) break;
            sc.GetCharacter();
            if (!Factor() || !s.Multiplicative(static_cast<uint8_t>(op))) return false;
        }
        s.Log("Parse_Term-Ende");
        return true;
    }

    // Factor := "(" Expression ")" | "+" Factor | "-" Factor | string | number | variable | function
    bool Factor() {
        s.LogFactorStart(sc.GetCharCur());
        sc.SkipSpaces();
        if (!Operand()) return false;
        s.Log("Parse_Factor-Ende");
        return true;
    }

    // A built-in function call at the scanner; false when there is none or
    // the function refused its arguments.
    bool Parse_Function() {
        if (static_cast<uint8_t>(sc.GetCharCur()) != tsc_Function) return false;
        sc.GetCharacter();
        if (sc.GetEndOfLine()) return false;
        const auto code = static_cast<uint8_t>(sc.GetCharCur());
        if (!fn::IsFunction(code)) return false;
        sc.GetCharacter();
        switch (code) {
            case fn::Pos: return Pos();
            case fn::Len:
            case fn::Asc: return LenAsc(code);
            case fn::Chr:
            case fn::Str:
            case fn::ToHex: return WholeText(code);
            case fn::Val: return Val();
            case fn::Left:
            case fn::Right:
            case fn::Mid: return Part(code);
            case fn::Key: return Follower_Ok() && s.Key();
            case fn::Rpt: return s.Rpt();
            case fn::Rnd:
            case fn::Pi: return Follower_Ok() && s.Reserve() && s.ConstNumber(code);
            case fn::ScrCurPosX:
            case fn::ScrCurPosY: return Follower_Ok() && s.Reserve() && s.Screen(code);
            default: return Math(code);  // the arithmetic and trigonometric functions
        }
    }

private:
    Sink& s;
    tcScanner& sc;

    // The operand at the scanner, tried in the grammar's order.
    [[gnu::always_inline]] inline bool Operand() {
        const char c = sc.GetCharCur();
        if (c == '(') {
            s.Log("Parse_Factor: Klammer auf");
            sc.GetCharacter();
            if (!Expression()) return false;
            if (!sc.CheckNextCharacter(')')) return s.Fail(err_CharExpected, ")");
            return true;
        }
        if (c == '+' || c == '-') {
            s.Log(c == '+' ? "Parse_Factor: + / Addieren" : "Parse_Factor: - / Subtrahieren");
            sc.GetCharacter();
            return Factor() && s.Sign(c);
        }
        if (static_cast<uint8_t>(c) == tsc_String) {
            s.Log("Parse_Factor: Text/Hochkomma");
            return StringLiteral();
        }
        if (IsDigit(c)) {
            s.Log("Parse_Factor: Zahl");
            return s.Reserve() && s.NumberLiteral();
        }
        if (static_cast<uint8_t>(c) == tsc_Variable) {
            s.Log("Parse_Factor: Variable");
            sc.GetCharacter();
            if (!s.Reserve()) return false;
            std::string_view name;
            tVariableTyp typ;
            s.ReadVariable(name, typ);
            return s.Variable(name, typ);
        }
        s.FunctionStart();
        if (Parse_Function()) return true;
        return s.InvalidFactor();
    }

    // A string literal: quote, length byte, characters, quote. A literal
    // that announces more than 80 characters is a fault after which its
    // first 80 are used.
    bool StringLiteral() {
        sc.GetCharacter();
        const auto len = static_cast<uint8_t>(sc.GetCharacter());
        if (!s.Reserve()) return false;
        const std::string_view text = sc.GetString(len);
        if (len > kMaxBasicString && !s.Soft(err_StringOverflow)) return false;
        s.String(text);
        sc.GetCharacter();  // the closing quote
        return true;
    }

    // --- the functions' arguments
    // "(" at the scanner, after blanks where the form allows them.
    bool Open_Paren(bool blanks_allowed) {
        if (blanks_allowed) sc.SkipSpaces();
        if (sc.CheckNextCharacter('(')) return true;
        return s.Refuse(err_CharExpected, "(");
    }
    // The separator or closing parenthesis c, after blanks.
    bool Expect_Char(char c) {
        sc.SkipSpaces();
        if (sc.CheckNextCharacter(c)) return true;
        return s.Refuse(err_CharExpected, std::string_view(&c, 1));
    }
    // One argument of the given kind, the sink's last value.
    bool Argument(tVariableTyp typ) {
        if (!Expression()) return false;
        if (s.TopType() == typ) return true;
        return s.Refuse(typ == tVT_String ? err_StringExpected : err_NumberExpected, "");
    }
    // A function without arguments must be followed by a blank (or the end
    // of the line) or one of the arithmetic operators.
    bool Follower_Ok() const {
        switch (sc.GetCharCur()) {
            case ' ':
            case '*':
            case '+':
            case '-':
            case '/':
            case '^':
                return true;
            default:
                return false;
        }
    }

    // --- the functions
    // pos(s, f, n): the position of the n-th occurrence of f in s. A third
    // argument that is no number is a fault after which the first
    // occurrence is taken.
    bool Pos() {
        const int base = s.Mark();
        if (!Open_Paren(true) || !Argument(tVT_String)) return false;
        const int s_at = s.Mark();
        if (!Expect_Char(',') || !Argument(tVT_String)) return false;
        const int f_at = s.Mark();
        if (!Expect_Char(',') || !Expression()) return false;
        int32_t n = 0;
        if (s.TopType() != tVT_Number) {
            if (!s.Soft(err_NumberExpected)) return false;
        } else if (!s.Whole(n)) {
            return false;
        }
        if (!Expect_Char(')')) return false;
        return s.Pos(base, s_at, f_at, n);
    }
    // len(s): the number of characters; asc(s): the code of the first one.
    bool LenAsc(uint8_t code) {
        const int base = s.Mark();
        if (!Open_Paren(false) || !Argument(tVT_String) || !Expect_Char(')')) return false;
        return code == fn::Len ? s.Len(base) : s.Asc(base);
    }
    // chr$(n), str$(n), tohex$(n): text made from n rounded.
    bool WholeText(uint8_t code) {
        const int base = s.Mark();
        int32_t n = 0;
        if (!Open_Paren(false) || !Argument(tVT_Number) || !Expect_Char(')') || !s.Whole(n)) return false;
        return code == fn::Chr ? s.Chr(base, n) : s.WholeText(base, code, n);
    }
    // val(s): the integer written in s. A missing "(" is a fault after which
    // the argument is read as an ordinary operand.
    bool Val() {
        const int base = s.Mark();
        if (!sc.CheckNextCharacter('(') && !s.Soft(err_CharExpected, "(")) return false;
        if (!Argument(tVT_String) || !Expect_Char(')')) return false;
        return s.Val(base);
    }
    // left$(s, n), right$(s, n), mid$(s, p, n). A count of mid$ that is no
    // number is a fault after which an empty part is taken.
    bool Part(uint8_t code) {
        const int base = s.Mark();
        if (!Open_Paren(true) || !Argument(tVT_String)) return false;
        const int s_at = s.Mark();
        if (!Expect_Char(',') || !Argument(tVT_Number)) return false;
        const int first_at = s.Mark();
        int count_at = first_at;
        if (code == fn::Mid) {
            if (!Expect_Char(',') || !Expression()) return false;
            count_at = s.Mark();
            if (s.TopType() != tVT_Number) {
                if (!s.Soft(err_NumberExpected)) return false;
                count_at = -1;
            }
        }
        if (!Expect_Char(')')) return false;
        return s.Part(base, code, s_at, first_at, count_at);
    }
    // abs, int, Round, Frac, exp, ln, log, sgn, sqr and the trigonometric
    // functions: one number in parentheses.
    bool Math(uint8_t code) {
        const int base = s.Mark();
        if (!Open_Paren(false) || !Argument(tVT_Number) || !Expect_Char(')')) return false;
        return s.Math(base, code);
    }
};
