// The line scanner, the BASIC strings and the expression parser with its
// built-in functions, evaluated in-process: a line is tokenized, the scanner
// is pointed at it, and the value stack and the error reports are inspected.
#include "platform/real.h"
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "test_env.h"

namespace {

using Messages = std::vector<std::string>;

// Fixture for the scanner, string and expression tests, working on the interpreter's global
// objects. Eval tokenizes text as the argument of a PRINT line, EvalBytes takes ready token bytes;
// both aim gScanner at the line and then go through EvalHere, which resets the reporting state and
// runs the parser. A test then reads the result from the value stack and the reports from
// gLastError or ErrorMessages(). Point the scanner before calling EvalHere, because the parse
// starts wherever gScanner stands.
class Parser : public PelkoTestEnv {
protected:
    // Evaluates expr where the argument of PRINT stands.
    bool Eval(const std::string& expr) {
        tTextScan ts = Tokenize("PRINT " + expr);
        // ts is a named local so that the tokenized bytes outlive the parse in EvalHere; a view of
        // a temporary would dangle once this statement ended.
        gScanner->SetPrgm(ts.view());
        // Positions count from 1, so 3 is the third byte of the line.
        gScanner->fLinePos = 3;  // past the keyword's two bytes
        return EvalHere();
    }
    // Evaluates the tokenized bytes as they are.
    bool EvalBytes(std::string_view bytes) {
        // Bypasses the tokenizer, so a test can present byte sequences that no typed line need
        // produce. The parse starts at the first byte, where SetPrgm leaves the position.
        gScanner->SetPrgm(bytes);
        return EvalHere();
    }
    bool EvalHere() {
        // Tests call Eval in loops and compare the complete list of messages and the exact stack
        // height, so leftovers of the previous expression would fail the next one. Variables and
        // queued input are left alone: tests set them before calling Eval.
        gError = false;
        ClearLastError();
        ClearValueStack();
        ClearOutput();
        return gParser->Parse_Expression();
    }
    // Entries are used from 1 up, so a single result sits at index 1. With gTop at 0 this reads
    // entry 0, which is no result.
    const tStackValue& Top() const { return gStackValue[gTop]; }
};

// Builds a string literal as the tokenizer stores it.
std::string Literal(std::string_view text) {
    // The layout is quote, one length byte, text, quote: "ab" becomes the five bytes 22 02 61 62
    // 22 in hex. One byte holds the length, so text must not exceed 255 characters.
    return std::string(1, '"') + static_cast<char>(text.size()) + std::string(text) + '"';
}

}  // namespace

// ---- line scanner -------------------------------------------------------

TEST_F(Parser, ScannerReadsABlankAtTheEndOfTheLine) {
    // Reading 'A' moves the position from 1 to 2, just past the line. From there GetCharacter
    // yields a blank without moving, so the position is still 2 after another read. That blank
    // also satisfies CheckNextCharacter, but GetString does not deliver it as text.
    gScanner->SetPrgm("A");
    EXPECT_EQ(gScanner->GetCharacter(), 'A');
    EXPECT_TRUE(gScanner->GetEndOfLine());
    EXPECT_EQ(gScanner->GetCharCur(), ' ');
    EXPECT_EQ(gScanner->GetCharacter(), ' ');
    EXPECT_EQ(gScanner->fLinePos, 2u);
    EXPECT_TRUE(gScanner->CheckNextCharacter(' '));
    EXPECT_FALSE(gScanner->CheckNextCharacter('A'));
    EXPECT_EQ(gScanner->GetString(5), "");
}

TEST_F(Parser, ScannerGetStringStopsAtTheEndButMovesOn) {
    gScanner->SetPrgm("abcde");
    // Position 4 is the 'd'. GetString returns the two characters left but advances by the full
    // ten requested, 4 + 10 = 14, so code that follows must cope with a position well beyond the
    // end.
    gScanner->fLinePos = 4;
    EXPECT_EQ(gScanner->GetString(10), "de");
    EXPECT_EQ(gScanner->fLinePos, 14u);
    EXPECT_TRUE(gScanner->GetEndOfLine());
}

TEST_F(Parser, ScannerNumbers) {
    // next alone cannot tell a real blank from the one read past the end: "12" and "  7 " both
    // leave ' ', but just the first is at the end of the line. That is why at_end is checked as
    // well.
    struct Case {
        const char* text;
        tReal value;
        char next;  // the character the scanner stands on afterwards
        bool at_end;
    };
    // Leading blanks are skipped, trailing ones are not. An E belongs to the number when digits
    // follow it: "2.5E2+" gives 250 and stops at '+', while "12EX" gives 12 and leaves the E to be
    // read next.
    const Case cases[] = {
        {"12", 12, ' ', true},      {"12:", 12, ':', false},   {"3.25)", 3.25L, ')', false},
        {"1E3", 1000, ' ', true},   {"2.5E2+", 250, '+', false}, {"12EX", 12, 'E', false},
        {"  7 ", 7, ' ', false},
    };
    for (const Case& c : cases) {
        gScanner->SetPrgm(c.text);
        EXPECT_EQ(gScanner->GetNumber(), c.value) << c.text;
        EXPECT_EQ(gScanner->GetCharCur(), c.next) << c.text;
        EXPECT_EQ(gScanner->GetEndOfLine(), c.at_end) << c.text;
    }
    EXPECT_FALSE(gError);
}

TEST_F(Parser, ScannerIntegers) {
    // The minus sign ends the first number, so a range such as 250-300 can be read in pieces.
    gScanner->SetPrgm("  250-300");
    EXPECT_EQ(gScanner->GetInt(), 250);
    EXPECT_EQ(gScanner->GetCharCur(), '-');
    gScanner->SetPrgm("2147483647");
    EXPECT_EQ(gScanner->GetInt(), 2147483647);
    EXPECT_FALSE(gError);
    // One above the largest 32-bit integer. The result is 0 with an error, yet the digits are
    // consumed up to ':', so the scanner does not stop inside the number.
    gScanner->SetPrgm("2147483648:");
    EXPECT_EQ(gScanner->GetInt(), 0);
    EXPECT_EQ(gLastError.ErrorCode, err_LineNumberTooLarge);
    EXPECT_EQ(gScanner->GetCharCur(), ':');
}

TEST_F(Parser, ScannerRefusesALetterWhereANumberMustStand) {
    // The same text goes through GetInt and then GetNumber. Both skip the blank, give 0 and stay
    // on the X, so the offending character is not swallowed.
    for (bool integer : {true, false}) {
        gError = false;
        gScanner->SetPrgm(" X1");
        tReal v = integer ? gScanner->GetInt() : gScanner->GetNumber();
        EXPECT_EQ(v, 0);
        EXPECT_EQ(gLastError.ErrorCode, err_NumberExpected);
        EXPECT_EQ(gScanner->GetCharCur(), 'X');
    }
}

TEST_F(Parser, ScannerEndOfStatement) {
    // Blanks are skipped before the decision. A colon or the end of the line ends the statement, a
    // semicolon does not, and the colon itself stays unread for the caller.
    gScanner->SetPrgm("   :x");
    EXPECT_TRUE(gScanner->GetEndOfStatement());
    EXPECT_EQ(gScanner->GetCharCur(), ':');
    gScanner->SetPrgm("   ");
    EXPECT_TRUE(gScanner->GetEndOfStatement());
    gScanner->SetPrgm("  ;");
    EXPECT_FALSE(gScanner->GetEndOfStatement());
}

// ---- BASIC strings ------------------------------------------------------

TEST_F(Parser, CatJoinsUpTo80Characters) {
    // 50 + 30 is exactly the limit of 80 and must still fit.
    tBasicString80 a = Conv_StrToBStr80(std::string(50, 'a'));
    cat(a, Conv_StrToBStr80(std::string(30, 'b')));
    EXPECT_EQ(Conv_BStr80ToStr(a), std::string(50, 'a') + std::string(30, 'b'));
    EXPECT_FALSE(gError);

    tBasicString80 c = Conv_StrToBStr80(std::string(50, 'c'));
    // 50 + 31 = 81 is one too many. cat then adds nothing at all, rather than filling up to 80, so
    // the target keeps its old 50 characters.
    cat(c, Conv_StrToBStr80(std::string(31, 'd')));
    EXPECT_EQ(gLastError.ErrorCode, err_StringOverflow);
    EXPECT_EQ(Conv_BStr80ToStr(c), std::string(50, 'c'));

    // Conversion treats excess differently from cat: 90 characters are cut to the first 80 instead
    // of being refused.
    tBasicString80 e = Conv_StrToBStr80("");
    EXPECT_EQ(e.Len, 0u);
    EXPECT_EQ(Conv_BStr80ToStr(e), "");
    EXPECT_EQ(Conv_StrToBStr80(std::string(90, 'x')).Len, 80u);
}

// ---- expressions --------------------------------------------------------

TEST_F(Parser, EvaluatesNumbers) {
    struct Case {
        const char* expr;
        tReal value;
    };
    // Some rows pin less obvious rules. "and" binds tighter than "+": 2 + (6 and 3) = 2 + 2 = 4.
    // For mod, 7.5 becomes 8 and 8 mod 2 = 0, while 6.5 becomes 6 and 6 mod 4 = 2; the sign
    // follows the left operand. A chained comparison uses the earlier 1 or 0 as a number, so 3 > 2
    // > 1 is 1 > 1, which is 0. The nested row holds ten pending operands before the first
    // addition is carried out.
    const Case cases[] = {
        // precedence and associativity
        {"2 + 3 * 4", 14}, {"(2 + 3) * 4", 20}, {"10 - 2 - 3", 5}, {"8 / 2 / 2", 2},
        {"-2 * 3", -6}, {"2 * -3", -6}, {"- -5", 5}, {"+4", 4}, {"1/4", 0.25L},
        // the integer operators round halves to even
        {"7 mod 3", 1}, {"-7 mod 3", -1}, {"7 mod -3", 1}, {"7.5 mod 2", 0}, {"6.5 mod 4", 2},
        {"6 and 3", 2}, {"6 or 3", 7}, {"6 xor 3", 5}, {"2 + 6 and 3", 4}, {"-1 and 255", 255},
        {"0 - 1 or 0", -1},
        // comparisons give 1 or 0 and chain from the left
        {"1 < 2", 1}, {"2 < 1", 0}, {"1 <> 1", 0}, {"3 >= 3", 1}, {"3 <= 2", 0}, {"3 > 2", 1},
        {"2 = 2", 1}, {"1 < 2 < 3", 1}, {"3 > 2 > 1", 0}, {"(5 > 3) * 5", 5},
        // literals with an exponent, and blanks anywhere
        {"1E3", 1000}, {"2.5E2", 250}, {"  2   +3*  4 ", 14},
        // ten entries are enough for eight open parentheses
        {"1+(1+(1+(1+(1+(1+(1+(1+(1+1))))))))", 10},
        // an unassigned variable is 0
        {"X + 1", 1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Eval(c.expr)) << c.expr;
        // Exactly one entry may remain: every operator has to replace its operands by its result.
        EXPECT_EQ(gTop, 1) << c.expr;
        EXPECT_EQ(Top().Typ, tVT_Number) << c.expr;
        // Despite its name, Int holds the full real value; 1/4 leaves 0.25 here.
        EXPECT_EQ(Top().Int, c.value) << c.expr;
        EXPECT_EQ(ErrorMessages(), Messages{}) << c.expr;
    }
}

TEST_F(Parser, EvaluatesStringsAndVariables) {
    // Number and string variables live in separate stores, so A and A$ coexist with different
    // values. The lower-case "a * 2" further down must find this A and give 2.5 * 2 = 5.
    gVariableNumber->SetValue("A", kVarPropNone, 2.5L);
    gVariableString->SetValue("A", kVarPropNone, "xy");
    struct Case {
        const char* expr;
        const char* value;
    };
    const Case cases[] = {
        {R"("ab" + "cd")", "abcd"}, {R"("")", ""}, {R"(A$ + "z")", "xyz"}, {"B$", ""},
        {R"(("a" + "b") + "c")", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Eval(c.expr)) << c.expr;
        EXPECT_EQ(gTop, 1) << c.expr;
        EXPECT_EQ(Top().Typ, tVT_String) << c.expr;
        EXPECT_EQ(Top().BStr.view(), c.value) << c.expr;
    }
    EXPECT_TRUE(Eval("a * 2"));
    EXPECT_EQ(Top().Int, 5);
    EXPECT_EQ(gVariableNumber->fCount, 1u);  // reading created nothing
    EXPECT_EQ(gVariableString->fCount, 1u);
}

TEST_F(Parser, ReportsErrors) {
    const std::string kWrongType = "Operand(s) of wrong type";
    const std::string kNotSame = "Operands not of same type";
    const std::string kInvalid = "Invalid factor";
    const std::string kBad = "Bad value";
    struct Case {
        std::string expr;
        Messages messages;
    };
    // A mixed "+" reports different types, while an operator that takes no strings reports a wrong
    // type. 5 mod 0.4 fails because 0.4 rounds to a divisor of 0, and 3000000000 does not fit the
    // 32-bit integers that "and" works on. 1E4932 is itself a valid number, but twice it exceeds
    // the largest 80-bit real, about 1.19E4932.
    const Case cases[] = {
        {R"("a" + 1)", {kNotSame}}, {R"(1 + "a")", {kNotSame}}, {R"("a" - "b")", {kWrongType}},
        {R"("a" * 2)", {kWrongType}}, {R"(-"a")", {kWrongType}}, {R"(1 mod "a")", {kWrongType}},
        {"(1 + 2", {"\")\" expected"}}, {".5", {kInvalid}}, {"", {kInvalid}}, {"1 +", {kInvalid}},
        {"1 + : 2", {kInvalid}}, {"2 * (3 + )", {kInvalid}},
        // arithmetic faults
        {"1 / 0", {kBad}}, {"5 mod 0.4", {kBad}}, {"3000000000 and 1", {kBad}}, {"1 or 2147483648", {kBad}},
        {"1E4000 * 1E4000", {kBad}}, {"1E4932 + 1E4932", {kBad}}, {"0 - 1E4932 - 1E4932", {kBad}},
        // an eleventh entry is refused once and the expression abandoned
        {"1+(1+(1+(1+(1+(1+(1+(1+(1+(1+1)))))))))", {"Expression too complex"}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Eval(c.expr)) << c.expr;
        EXPECT_TRUE(gParser->fAbandoned) << c.expr;
        EXPECT_EQ(ErrorMessages(), c.messages) << c.expr;
        // After a failure the height of the stack is not fixed, but it must stay within bounds.
        EXPECT_GE(gTop, 0) << c.expr;
        EXPECT_LE(gTop, kValueStackSize) << c.expr;
    }
    // These faults share the message "Bad value"; the detail that tells them apart is in
    // ErrorString.
    Eval("1E4000 * 1E4000");
    EXPECT_EQ(gLastError.ErrorString, "result out of range");
    Eval("1 / 0");
    EXPECT_EQ(gLastError.ErrorString, "division by zero");
}

// Unlike the faults in ReportsErrors, these are reported once while the parser still returns true
// and leaves one usable result. Callers therefore cannot take a true return as proof that nothing
// was reported.
TEST_F(Parser, ErrorsAfterWhichEvaluationGoesOn) {
    // Comparing strings reports, yet the comparison gives 0 or 1 and the
    // expression continues.
    EXPECT_TRUE(Eval(R"("a" = "a")"));
    EXPECT_EQ(ErrorMessages(), Messages{"Operand(s) of wrong type"});
    EXPECT_EQ(Top().Typ, tVT_Number);
    // The result is 0 although both texts are equal, so it says nothing about equality.
    EXPECT_EQ(Top().Int, 0);
    EXPECT_FALSE(gParser->fAbandoned);

    // An overlong concatenation keeps the left string.
    const std::string left(60, 'l');
    // 60 + 30 = 90 is refused and the 60 characters on the left stay. Adding "!" then makes 61,
    // which fits, so there is just one report.
    EXPECT_TRUE(Eval("\"" + left + "\" + \"" + std::string(30, 'r') + "\" + \"!\""));
    EXPECT_EQ(ErrorMessages(), Messages{"String overflow"});
    EXPECT_EQ(Top().BStr.view(), left + "!");

    // A literal that announces more than 80 characters gives its first 80.
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('a' + i % 26);
    // The length byte says 100. Adding an empty literal makes the parser carry on after the cut
    // one, and 80 + 0 still fits, so no second overflow appears.
    EXPECT_TRUE(EvalBytes(Literal(text) + "+" + Literal("")));
    EXPECT_EQ(ErrorMessages(), Messages{"String overflow"});
    EXPECT_EQ(Top().BStr.view(), text.substr(0, 80));
    EXPECT_EQ(gTop, 1);
}

TEST_F(Parser, ConstantsKeepTheirValueWhenRead) {
    // The property marks C as a constant, and reading it must work as for a variable: 3 * 2 = 6.
    gVariableNumber->SetValue("C", kVarPropConstant, 3);
    EXPECT_TRUE(Eval("c * 2"));
    EXPECT_EQ(Top().Int, 6);
}

// ---- built-in functions -------------------------------------------------

TEST_F(Parser, NumberFunctions) {
    struct Case {
        const char* expr;
        tReal value;
    };
    // The third argument of pos counts occurrences and is not a start position: in "abcb" the
    // second "b" is at 4, and a count beyond the last match gives the last match. Occurrences may
    // overlap, so the second "aa" in "aaa" is at 2, and a count of 0 acts like 1. Round takes
    // halves away from zero (2.5 to 3, -2.5 to -3), unlike mod and the bit operators, and int cuts
    // towards zero.
    const Case cases[] = {
        {R"(pos("abcb", "b", 2))", 4}, {R"(pos("abcb", "b", 3))", 4}, {R"(pos("aaa", "aa", 2))", 2},
        {R"(pos("abc", "", 1))", 0}, {R"(pos ("abc", "c", 0))", 3}, {R"(pos("abc", "x", 5))", 0},
        {R"(pos("abcb", "b", 2147483647))", 4},
        {R"(len(""))", 0}, {R"(len("abc") + 1)", 4}, {R"(asc("A"))", 65},
        {R"(val(" -42 "))", -42}, {R"(val("40000"))", 40000}, {R"(val("65536"))", 65536},
        {R"(val("-2147483648"))", -2147483648.0L},
        {"abs(-2.5)", 2.5L}, {"int(-2.7)", -2}, {"int(-0.5)", 0}, {"int(1E20)", 1E20L},
        {"Round(2.5)", 3}, {"Round(-2.5)", -3}, {"Round(0.5)", 1}, {"Frac(-2.75)", -0.75L}, {"Frac(3)", 0},
        {"sgn(0.5)", 1}, {"sgn(-0.25)", -1}, {"sgn(0)", 0}, {"sqr(16)", 4}, {"exp(0)", 1},
        {"ln(1)", 0}, {"log(1000)", 3}, {"sin(0)", 0}, {"cos(0)", 1}, {"tan(0)", 0}, {"atan(0)", 0},
        {"asinh(0)", 0}, {"atanh(0)", 0}, {"acosh(1)", 0}, {"sinh(0)", 0}, {"cosh(0)", 1}, {"tanh(0)", 0},
        {"asin(1) * 2", 3.14159265358979323846264338327950288L}, {"pi", 3.141592653589793115997963468544185161590576171875L},
        {"pi/2*2", 3.141592653589793115997963468544185161590576171875L},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Eval(c.expr)) << c.expr;
        EXPECT_EQ(gTop, 1) << c.expr;
        EXPECT_EQ(Top().Typ, tVT_Number) << c.expr;
        // Both sides are rounded to double first. Neighbouring doubles near 1 are about 1e-16
        // apart, so this tolerance demands the same double and leaves room only for results very
        // close to 0.
        EXPECT_NEAR(static_cast<double>(Top().Int), static_cast<double>(c.value), 1e-18) << c.expr;
        EXPECT_EQ(ErrorMessages(), Messages{}) << c.expr;
    }
    EXPECT_TRUE(Eval("asinh(1)"));
    EXPECT_NEAR(static_cast<double>(Top().Int), 0.881373587019543025, 1e-17);
    EXPECT_TRUE(Eval("atanh(0.5)"));
    EXPECT_NEAR(static_cast<double>(Top().Int), 0.549306144334054846, 1e-17);
}

TEST_F(Parser, StringFunctions) {
    // value is a std::string because chr$(0) yields a NUL character, which a plain C string could
    // not show as content.
    struct Case {
        const char* expr;
        std::string value;
    };
    // str$ gives a whole number with halves rounded to even: 1234.5 becomes 1234 and 1235.5
    // becomes 1236. tohex$ writes eight digits of the 32-bit pattern, so -1 is $FFFFFFFF.
    const Case cases[] = {
        {"chr$(65)", "A"}, {"chr$(64.5)", "@"}, {"chr$(0)", std::string(1, '\0')},
        {"str$(2.5)", "2"}, {"str$(-3.7)", "-4"}, {"str$(1234.5)", "1234"}, {"str$(1235.5)", "1236"},
        {"tohex$(255)", "$000000FF"}, {"tohex$(-1)", "$FFFFFFFF"},
        {R"(left$("abc", 3))", "abc"}, {R"(left$("abc", 0))", ""}, {R"(left$ ("abc", 2))", "ab"},
        {R"(right$("abc", 3))", "abc"}, {R"(right$("abc", 0))", ""}, {R"(right$("abc", 1))", "c"},
        {R"(mid$("abcdef", 2, 3))", "bcd"}, {R"(mid$("abcdef", 4, 3))", "def"},
        {R"(mid$("abc", 2.5, 1.5))", "c"},  // starts at 3 (1.5 rounds to 2), cut at the end
        {R"(mid$("abc", 1, 0) + "!")", "!"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Eval(c.expr)) << c.expr;
        EXPECT_EQ(gTop, 1) << c.expr;
        EXPECT_EQ(Top().Typ, tVT_String) << c.expr;
        EXPECT_EQ(Top().BStr.view(), c.value) << c.expr;
        EXPECT_EQ(ErrorMessages(), Messages{}) << c.expr;
    }
}

TEST_F(Parser, FunctionErrors) {
    const std::string kInvalid = "Invalid factor";
    const std::string kBad = "Bad value";
    const std::string kIndexing = "String indexing error";
    const std::string kParen = "\"(\" expected";
    struct Case {
        const char* expr;
        Messages messages;
    };
    // Messages are compared in order. left$("abc", 3.2) is refused although 3.2 would round to 3,
    // so the length is checked before rounding. A count of -1 is an indexing error, but -3E9 does
    // not fit 32 bits and is a bad value instead. mid$ refuses "abcdef" from 5 for 3, because that
    // would need a seventh character.
    const Case cases[] = {
        // argument syntax: the handler's report, then the invalid factor
        {R"(len ("a"))", {kParen, kInvalid}}, {"sin (0)", {kParen, kInvalid}}, {"len(1)", {"String expected", kInvalid}},
        {R"(chr$("a"))", {"Number expected", kInvalid}}, {R"(left$("a" 1))", {"\",\" expected", kInvalid}},
        {R"(len("a")", {"\")\" expected", kInvalid}}, {R"(pos("a", "b"))", {"\",\" expected", kInvalid}},
        {R"(val ("12"))", {kParen, "\")\" expected", kInvalid}},
        // functions without arguments accept only some followers
        {"pi)", {kInvalid}}, {"(pi)", {kInvalid}}, {"rnd,", {kInvalid}}, {"pi=1", {kInvalid}},
        // a failing argument fails the call once
        {"len(1 +)", {kInvalid}}, {"sin(1/0)", {kBad}},
        // values out of range
        {R"(asc(""))", {kIndexing}}, {"chr$(256)", {kBad}}, {"chr$(-1)", {kBad}}, {"str$(1E10)", {kBad}},
        {R"(left$("abc", 4))", {kIndexing}}, {R"(right$("abc", 4))", {kIndexing}}, {R"(left$("abc", 3.2))", {kIndexing}},
        {R"(left$("abc", -1))", {kIndexing}}, {R"(right$("abc", -1))", {kIndexing}},
        {R"(mid$("abcdef", 5, 3))", {kIndexing}}, {R"(mid$("abc", 0, 1))", {kIndexing}},
        {R"(mid$("abc", 2, -1))", {kIndexing}}, {R"(left$("abc", -3E9))", {kBad}},
        {R"(val("   "))", {"Number expected"}}, {R"(val("12abc"))", {"Conversion error"}},
        {R"(val("1.5"))", {"Conversion error"}}, {R"(val("2147483648"))", {kBad}},
        {R"(val("99999999999999999999"))", {kBad}},
        {"asin(1.5)", {kBad}}, {"acos(-2)", {kBad}}, {"ln(0)", {kBad}}, {"log(-1)", {kBad}}, {"sqr(-1)", {kBad}},
        {"acosh(0.5)", {kBad}}, {"atanh(1)", {kBad}}, {"atanh(-1)", {kBad}}, {"exp(20000)", {kBad}},
        {"sinh(20000)", {kBad}}, {"cosh(-20000)", {kBad}}, {"Round(3E9)", {kBad}}, {"tohex$(5E9)", {kBad}},
        {R"(pos("a", "a", 1E10))", {kBad}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Eval(c.expr)) << c.expr;
        EXPECT_EQ(ErrorMessages(), c.messages) << c.expr;
        EXPECT_GE(gTop, 0) << c.expr;
        EXPECT_LE(gTop, kValueStackSize) << c.expr;
    }
    // The table sees just "Bad value"; this checks the detail naming the function and the reason.
    EXPECT_FALSE(Eval("sqr(-1)"));
    EXPECT_EQ(gLastError.ErrorString, "sqr: negative argument");
}

TEST_F(Parser, FunctionsThatReportAndGoOn) {
    // A third argument of pos or mid$ that is no number is reported, and
    // the call still gives a value.
    EXPECT_TRUE(Eval(R"(pos("abcb", "b", "x"))"));
    // The checks that follow fix the type of the result, not its value.
    EXPECT_EQ(ErrorMessages(), Messages{"Number expected"});
    EXPECT_EQ(Top().Typ, tVT_Number);
    EXPECT_TRUE(Eval(R"(mid$("abc", 1, "x"))"));
    EXPECT_EQ(ErrorMessages(), Messages{"Number expected"});
    EXPECT_EQ(Top().Typ, tVT_String);
    // val without its "(" reads the argument as an ordinary operand, and
    // then needs a ")" of its own.
    EXPECT_TRUE(Eval(R"(val ("12")))"));
    // Here ("12") is consumed as a parenthesized operand, and the extra ")" closes the call.
    // Without it the same text fails with three reports, as in FunctionErrors.
    EXPECT_EQ(ErrorMessages(), Messages{"\"(\" expected"});
    EXPECT_EQ(Top().Int, 12);
}

TEST_F(Parser, KeyRndAndCursor) {
    // One key is queued for two reads, which also shows that operands are evaluated from left to
    // right: the k comes first.
    AddInput("k");
    EXPECT_TRUE(Eval("key$ + key$"));
    EXPECT_EQ(Top().BStr.view(), std::string("k") + '\0');  // the second read meets the end of input

    // The range is half open: 0 may occur, 1 may not.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(Eval("rnd"));
        ASSERT_GE(Top().Int, 0);
        ASSERT_LT(Top().Int, 1);
    }

    // Writing first moves the cursor along the line, and the position is taken before Eval so that
    // both sides describe the same moment. Multiplying X by 100 lets one number check both
    // coordinates.
    gScreen->Write("abc");
    tPoint pos = gScreen->GetCursorPos();
    EXPECT_TRUE(Eval("ScrCurPosX * 100 + ScrCurPosY"));
    EXPECT_EQ(Top().Int, pos.X * 100 + pos.Y);
}

TEST_F(Parser, RptSaysItIsNotImplemented) {
    EXPECT_FALSE(Eval(R"(rpt$("a", 3))"));
    // The notice goes to the output as plain text and must come first, letter for letter; the
    // error report follows and is checked separately.
    EXPECT_EQ(Output().find("RPT not implentet.\n"), 0u);
    EXPECT_EQ(ErrorMessages(), Messages{"Invalid factor"});
}

// A function marker or a literal cut short by the end of the line, and
// random bytes, never read beyond the line nor leave the ten entries.
TEST_F(Parser, SurvivesBrokenLines) {
    // Lengths are given explicitly because some entries contain a NUL byte. The split literals
    // keep letters such as A and B from being read as further hex digits of the escape before
    // them. One entry is a string literal announcing five characters with two present.
    const std::string broken[] = {
        std::string("\x03", 1), std::string("\x03\x3f", 2), std::string("\x13", 1), std::string("\x13\x00", 2),
        std::string("\x13\x01\x09" "AB", 5), std::string("\x22\x05" "ab", 4), std::string("\x22", 1),
        std::string("\x03\x08(", 3), std::string("\x03\x0a(\x22\x01x\x22,1", 9),
    };
    for (const std::string& bytes : broken) {
        // Result and messages do not matter here; the call must return with the stack within its
        // bounds.
        EvalBytes(bytes);
        EXPECT_GE(gTop, 0);
        EXPECT_LE(gTop, kValueStackSize);
    }
    // The fixed seed makes a failure repeatable.
    std::mt19937 rng(12345);
    const std::string alphabet("0123456789.E+-*/()=<>,:; \x03\x13\x14\x15\x16\x17\x18\x19\x1a\x22\x01\x02\x05\x0a\x15\x16\x24\x3d");
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(rng() % 64, ' ');
        // About seven bytes in eight come from the alphabet, so many lines get past the first
        // token; the rest are arbitrary and include NUL. Lines are 0 to 63 bytes long.
        for (char& c : bytes) c = rng() % 8 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
        EvalBytes(bytes);
        ASSERT_GE(gTop, 0);
        ASSERT_LE(gTop, kValueStackSize);
        // With an empty stack there is no result to check. Otherwise a number must be finite:
        // overflow and invalid operations have to end in an error, not leave an infinity or NaN on
        // the stack.
        if (gTop > 0 && gStackValue[gTop].Typ == tVT_Number) {
            ASSERT_TRUE(std::isfinite(gStackValue[gTop].Int));
        }
        // Checked whatever the entry's type, and for entry 0 too, so the length must be within the
        // limit even where no string was stored.
        ASSERT_LE(gStackValue[gTop].BStr.Len, kMaxBasicString);
    }
}
