// The differential test's parts, shared by its unit test and its fuzz target:
// a generator of random sessions (a program, RUN, then edits, CONTINUE, ...)
// and a runner that plays one with compiled lines and on the reading path.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/func.h"
#include "platform/sandbox.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "shell/pelko.h"

namespace differential {

// ---------------------------------------------------------------------------
// Choices

// Where the generator's decisions come from: a seeded generator in the unit
// test, the fuzzer's bytes in the fuzz target.
class tChoices {
public:
    virtual ~tChoices() = default;
    virtual uint32_t Next() = 0;
    // A value in [0, n); 0 when n is 0.
    uint32_t Pick(uint32_t n) { return n ? Next() % n : 0; }
    bool Chance(uint32_t percent) { return Pick(100) < percent; }
};

// splitmix64: the same sequence for a seed on every platform.
class tSeededChoices : public tChoices {
public:
    explicit tSeededChoices(uint64_t seed) : fState(seed) {}
    uint32_t Next() override {
        uint64_t z = (fState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }

private:
    uint64_t fState;
};

// Two bytes of the input per decision; zeros once the input is used up, so
// that every input makes a finite session.
class tByteChoices : public tChoices {
public:
    explicit tByteChoices(std::string_view bytes) : fBytes(bytes) {}
    uint32_t Next() override {
        uint32_t v = 0;
        for (int i = 0; i < 2; ++i)
            v = (v << 8) | (fPos < fBytes.size() ? static_cast<uint8_t>(fBytes[fPos++]) : 0u);
        return v;
    }

private:
    std::string_view fBytes;
    std::size_t fPos = 0;
};

// ---------------------------------------------------------------------------
// Generator

// Builds one session: a program of numbered lines (a main part of blocks,
// subroutines from line 5000), RUN, and a few commands typed afterwards.
// Programs end by their structure: jumps in the main part go forward, loops
// count up to a bound or leave through a counter, subroutines call only
// later ones. Typed edits can break that, so the runner also sets a line
// budget. rnd appears only where its value cannot reach the output
// (int(rnd ) is 0), since every session seeds the generator from the clock.
class tSessionGenerator {
public:
    explicit tSessionGenerator(tChoices& c) : fC(c) {}

    std::string Session() {
        fSafe = fC.Chance(50);
        Program();
        std::string out;
        for (const auto& [nr, text] : fLines) out += std::to_string(nr) + " " + text + "\n";
        out += "RUN\n";
        out += InputAnswers();
        // Edits take effect when the run goes on: CONTINUE often follows
        // one, and the session ends by resuming and by running again.
        const uint32_t commands = fC.Pick(10);
        for (uint32_t i = 0; i < commands; ++i) {
            out += Command();
            if (fC.Chance(40)) out += "CONTINUE\n";
        }
        out += "CONTINUE\n";
        if (fC.Chance(50)) out += "RUN\n";
        return out;
    }

private:
    static constexpr int kMainBase = 10;
    static constexpr int kSubBase = 5000;
    static constexpr int kSubSpan = 100;

    // --- expressions ---

    std::string NumLeaf() {
        static const char* const kLiterals[] = {"0", "1", "2", "3", "7", "10", "255", "0.5", "1.25", "0.1", "2.5"};
        static const char* const kNames[] = {"A", "B", "C", "D", "X", "I", "J", "K1", "K2", "Q"};
        switch (fC.Pick(10)) {
            case 0: case 1: case 2:
                return fC.Chance(12) ? ExtremeValue() : kLiterals[fC.Pick(std::size(kLiterals))];
            case 3: return std::to_string(fC.Pick(4));
            case 4: case 5: case 6: case 7: return kNames[fC.Pick(std::size(kNames))];
            case 8: return fC.Chance(50) ? Pi() : "int(rnd )";
            default: return fC.Chance(50) ? "ScrCurPosX" : "(rnd * 0)";
        }
    }

    // A big, tiny or exactly whole value at the edges of the number type,
    // which overflows, underflows, rounds or prints in exponent form.
    std::string ExtremeValue() {
        switch (fC.Pick(3)) {
            case 0: return TinyValue();
            case 1: return WholeEdgeValue();
            default: return BigValue();
        }
    }

    // Large values; the last is left out where nothing may fail (its
    // products overflow).
    std::string BigValue() {
        static const char* const kBig[] = {"65535", "1E10", "123456789012", "1E300", "99999999", "4294967296", "1E4000"};
        return kBig[fC.Pick(static_cast<uint32_t>(std::size(kBig)) - (fSafe ? 1 : 0))];
    }

    // Values near zero as the dialect writes them: an exponent has no sign
    // (1.5E-3 reads as 1.5E minus 3), so a tiny value is a quotient. The
    // last ones are subnormal (below 3.4E-4932: down to the smallest one,
    // which 4E-4951 rounds to) or so small that they round to zero.
    std::string TinyValue() {
        static const char* const kTiny[] = {"(3.5 / 1E3)",      "(1.1 / 1E4000)",          "(7 / 1E4931)",
                                            "(1 / 1E4932)",     "(3 / 1E4931 / 1E10)",     "(5 / 1E4931 / 1E19)",
                                            "(4 / 1E4931 / 1E20)", "(1 / 1E4931 / 1E20)"};
        return kTiny[fC.Pick(std::size(kTiny))];
    }

    // The whole numbers where the 80-bit type stops holding every integer:
    // 2^63 and 2^64 and their neighbours (2^64 + 1 rounds to 2^64).
    std::string WholeEdgeValue() {
        static const char* const kEdges[] = {"9223372036854775807",    "9223372036854775808",
                                             "(-9223372036854775808)", "18446744073709551615",
                                             "18446744073709551616",   "18446744073709551617",
                                             "(-18446744073709551616)"};
        return kEdges[fC.Pick(std::size(kEdges))];
    }

    // pi, and where a fault is allowed, pi followed by any one character:
    // only a blank, the end or an arithmetic operator may follow it.
    std::string Pi() {
        static const char kAfter[] = " *+-/^)(,;:=<>.0123456789AZaz$\"#'&_!?[]{}%";
        if (fSafe || fC.Chance(60)) return "pi";
        return std::string("pi") + kAfter[fC.Pick(sizeof kAfter - 1)];
    }

    // A function's name and its "(". Blanks between them are allowed only
    // for pos, left$, right$ and mid$; elsewhere they are tried where a
    // fault is allowed.
    std::string Call(const char* name) {
        const std::string n = name;
        const bool allowed = n == "pos" || n == "left$" || n == "right$" || n == "mid$";
        if ((fSafe && !allowed) || fC.Chance(85)) return n + "(";
        return n + (fC.Chance(70) ? " " : "  ") + "(";
    }

    // An integer operator with a literal or a variable on either side, the
    // literals negative, large, fractional (rounded) or beyond 32 bits.
    std::string IntegerOperation(int depth) {
        static const char* const kOps[] = {" mod ", " and ", " or ", " xor "};
        static const char* const kLiterals[] = {"3", "-7", "1", "-1", "0", "2147483647", "-2147483648", "2147483648",
                                                "65536", "2.5", "-2.5", "0.5", "1.5", "255", "-65535", "1E10"};
        const auto operand = [&] {
            if (fC.Chance(40)) return std::string(kLiterals[fC.Pick(std::size(kLiterals))]);
            if (fC.Chance(50)) return NumVar();
            return NumExpr(depth - 1);
        };
        const std::string left = operand();
        return left + kOps[fC.Pick(std::size(kOps))] + operand();
    }

    std::string NumExpr(int depth) {
        if (depth <= 0 || fC.Chance(30)) return NumLeaf();
        if (fSafe) return SafeNumExpr(depth);
        static const char* const kOps[] = {" + ", " - ", " * ", " / ", " mod ", " and ", " or ", " xor ",
                                           " = ", " < ", " > ", " <= ", " >= ", " <> ", "+", "*"};
        static const char* const kFuncs[] = {"abs", "int", "sgn", "sqr", "Round", "Frac", "exp", "ln",
                                              "log", "sin", "cos", "tan", "atan", "asin", "acos", "asinh",
                                              "acosh", "atanh", "sinh", "cosh", "tanh"};
        switch (fC.Pick(10)) {
            case 0: case 1: case 2: case 3: case 8:
                return NumExpr(depth - 1) + kOps[fC.Pick(std::size(kOps))] + NumExpr(depth - 1);
            case 9: return IntegerOperation(depth);
            case 4: return "-" + NumExpr(depth - 1);
            case 5: return "(" + NumExpr(depth - 1) + ")";
            case 6: return Call(kFuncs[fC.Pick(std::size(kFuncs))]) + NumExpr(depth - 1) + ")";
            case 7:
                switch (fC.Pick(4)) {
                    case 0: return Call("len") + StrExpr(depth - 1) + ")";
                    case 1: return Call("asc") + StrExpr(depth - 1) + ")";
                    case 2: return Call("val") + StrExpr(depth - 1) + ")";
                    default:
                        return Call("pos") + StrExpr(depth - 1) + ", " + StrExpr(depth - 1) + ", " + NumExpr(depth - 1) + ")";
                }
            default: return "(" + NumExpr(depth - 1) + ")";
        }
    }

    std::string StrLeaf() {
        static const char* const kLiterals[] = {
            "\"\"", "\"ab\"", "\"Hello\"", "\"x y\"", "\"10\"", "\"-2.5\"", "\"Z\"",
            "\"0123456789012345678901234567890123456789\"",
        };
        static const char* const kNames[] = {"S$", "T$", "U$"};
        // The long literal is left out where nothing may fail: two of it overflow.
        const uint32_t literals = static_cast<uint32_t>(std::size(kLiterals)) - (fSafe ? 1 : 0);
        return fC.Chance(50) ? kLiterals[fC.Pick(literals)] : kNames[fC.Pick(std::size(kNames))];
    }

    // Operators and functions that cannot fail on the values the programs
    // hold, so that a run goes on long enough to meet the edits.
    std::string SafeNumExpr(int depth) {
        static const char* const kOps[] = {" + ", " - ", " * ", " = ", " < ", " > ", " <> ", "+"};
        static const char* const kFuncs[] = {"abs", "int", "sgn", "Round", "Frac", "sin", "cos", "atan"};
        switch (fC.Pick(8)) {
            case 0: case 1: case 2: return NumExpr(depth - 1) + kOps[fC.Pick(std::size(kOps))] + NumExpr(depth - 1);
            case 3: {
                static const char* const kByConstant[] = {" / 4", " mod 3", " mod -7", " and 255", " or 16",
                                                          " xor 7", " and -2"};
                return NumExpr(depth - 1) + kByConstant[fC.Pick(std::size(kByConstant))];
            }
            case 4: return "-" + NumExpr(depth - 1);
            case 5: return Call(kFuncs[fC.Pick(std::size(kFuncs))]) + NumExpr(depth - 1) + ")";
            case 6: return Call("len") + StrExpr(depth - 1) + ")";
            default: return "(" + NumExpr(depth - 1) + ")";
        }
    }

    std::string StrExpr(int depth) {
        if (fSafe) {
            if (depth <= 0 || fC.Chance(40)) return fC.Chance(50) ? StrLeaf() : "chr$(" + std::to_string(65 + fC.Pick(26)) + ")";
            return fC.Chance(50) ? "str$(" + NumExpr(depth - 1) + ")" : StrLeaf() + " + " + StrLeaf();
        }
        if (depth <= 0 || fC.Chance(35)) return StrLeaf();
        switch (fC.Pick(7)) {
            case 0: case 1: return StrExpr(depth - 1) + " + " + StrExpr(depth - 1);
            case 2: return Call("chr$") + NumExpr(depth - 1) + ")";
            case 3: return Call(fC.Chance(50) ? "str$" : "tohex$") + NumExpr(depth - 1) + ")";
            case 4: return Call("left$") + StrExpr(depth - 1) + ", " + NumExpr(depth - 1) + ")";
            case 5: return Call("right$") + StrExpr(depth - 1) + ", " + NumExpr(depth - 1) + ")";
            default: return Call("mid$") + StrExpr(depth - 1) + ", " + NumExpr(depth - 1) + ", " + NumExpr(depth - 1) + ")";
        }
    }

    // A comparison that is often true (IF is true only for the value 1).
    // Strings cannot be compared; a few conditions try it all the same.
    std::string Condition() {
        if (fC.Chance(20)) return NumExpr(2);
        static const char* const kCmp[] = {" = ", " < ", " > ", " <= ", " >= ", " <> "};
        if (!fSafe && fC.Chance(3)) return StrExpr(1) + kCmp[fC.Pick(std::size(kCmp))] + StrExpr(1);
        if (fC.Chance(20)) return "len(" + StrExpr(2) + ")" + kCmp[fC.Pick(std::size(kCmp))] + NumExpr(1);
        return NumExpr(1) + kCmp[fC.Pick(std::size(kCmp))] + NumExpr(1);
    }

    // --- statements ---

    std::string NumVar() {
        static const char* const kVars[] = {"A", "B", "C", "D", "X", "Q"};
        return kVars[fC.Pick(std::size(kVars))];
    }

    // A statement that does not change the flow.
    std::string Simple() {
        switch (fC.Pick(12)) {
            case 0: case 1: case 2: return NumVar() + " = " + NumExpr(3);
            case 3: return "S$ = " + StrExpr(2);
            case 4: return (fC.Chance(50) ? "T$ = " : "U$ = ") + StrExpr(2);
            case 5: case 6: {
                std::string items = Printable();
                for (uint32_t n = fC.Pick(3); n > 0; --n) items += (fC.Chance(80) ? ";" : ",") + Printable();
                if (fC.Chance(15)) items += ";";
                return "PRINT " + items;
            }
            case 7: return "PRINT";
            case 8: return std::string(fC.Chance(50) ? "CONST K1 = " : "CONST K2 = ") + NumExpr(1);
            case 9: {
                // One operator on two variables, which hold the start values.
                static const char* const kOps[] = {" + ", " - ", " * ", " / ", " mod ", " and ", " or ", " xor ", " < ", " <> "};
                const std::string left = NumVar(), op = kOps[fC.Pick(std::size(kOps))];
                return (fC.Chance(30) ? "LET " : "") + NumVar() + " = " + left + op + NumVar();
            }
            case 10: return "REM " + NumVar();
            default: return fSafe ? NumVar() + " = " + NumExpr(2) : Error();
        }
    }

    std::string Printable() { return fC.Chance(65) ? NumExpr(2) : StrExpr(2); }

    // A statement that fails, one of each kind the interpreter reports.
    std::string Error() {
        static const char* const kErrors[] = {
            "X = 1 / 0",
            "X = 5 mod 0",
            "X = \"a\" + 1",
            "S$ = 1",
            "X = \"a\"",
            "GOTO 9999",
            "GOSUB 9998",
            "S$ = \"0123456789012345678901234567890123456789\" + \"0123456789012345678901234567890123456789\" + \"!\"",
            "S$ = S$ + S$ + S$ + \"0123456789012345678901234567890\"",
            "X = sqr(-1)",
            "X = ln(0)",
            "X = 1E4000 * 1E4000",
            "X = 1E4000 / (1 / 1E4000)",
            "CALL X",
            "FOR Q$ = 1 TO 2",
            "FOR Q = 3 TO 1",
            "FOR Q = 1 TO 3 STEP -1",
            "FOR Q = 1 TO",
            "NEXT",
            "PRINT 1+(1+(1+(1+(1+(1+(1+(1+(1+(1+1)))))))))",
            "X = (1 + 2",
            "PRINT len(5)",
            "PRINT mid$(\"abc\", \"x\", 1)",
            "IF \"a\" THEN PRINT 1",
            "IF 1 PRINT 2",
            "K1 = 5",
            "X = chr$(65)",
            "len",
            "ON Q GOTO 9997",
            "PRINT chr$(-1)",
            "X = val(\"1E5000\")",
        };
        return kErrors[fC.Pick(std::size(kErrors))];
    }

    // --- program structure ---

    struct tPendingLine {
        std::string text;  // may hold "{L<label>}" for a line number
    };

    // A label names the first line of a block; it is resolved once all
    // lines have their numbers.
    int NewLabel() { return fLabelCount++; }
    static std::string Ref(int label) { return "{L" + std::to_string(label) + "}"; }
    void Place(int label) { fLabelAt[label] = static_cast<int>(fMain.size()); }
    void Emit(std::string text) { fMain.push_back({std::move(text)}); }

    // The main part: blocks, each starting at its own label; the END line
    // after them has the last label. Forward jumps go to a later label.
    void Program() {
        fSubCount = 1 + fC.Pick(4);
        const int blocks = 3 + static_cast<int>(fC.Pick(12));
        fBlockLabels.clear();
        for (int b = 0; b <= blocks; ++b) fBlockLabels.push_back(NewLabel());
        Prologue();
        for (int b = 0; b < blocks; ++b) {
            Place(fBlockLabels[b]);
            Block(b);
        }
        Place(fBlockLabels[blocks]);
        Emit(kShowState);
        Emit(fC.Chance(90) ? "END" : "PRINT \"last\"");
        // Main lines are numbered 10, 20, ...; a label past the end of the
        // lines (a block that emitted nothing) is the END line's number.
        const int last = static_cast<int>(fMain.size()) - 1;
        for (int i = 0; i <= last; ++i) {
            std::string text = fMain[i].text;
            for (std::size_t p; (p = text.find("{L")) != std::string::npos;) {
                const std::size_t e = text.find('}', p);
                const int label = std::stoi(text.substr(p + 2, e - p - 2));
                const int target = std::min(fLabelAt.count(label) ? fLabelAt[label] : last, last);
                text.replace(p, e - p + 1, std::to_string(MainLine(target)));
            }
            fLines[MainLine(i)] = text;
        }
        for (int s = 0; s < fSubCount; ++s) Subroutine(s);
    }

    static int MainLine(int index) { return kMainBase + 10 * index; }
    int SubLine(int s) const { return kSubBase + kSubSpan * s; }

    // Every variable the programs use, printed.
    static constexpr const char* kShowState = "PRINT A;\" \";B;\" \";C;\" \";D;\" \";X;\" \";Q;\" \";I;\" \";S$;\"|\";T$";

    // Start values, so that the operators meet more than zeros: small and
    // large, negative, fractional, and strings of several lengths.
    void Prologue() {
        static const char* const kNumbers[] = {"7", "12", "-3", "2.5", "-0.75", "255", "1E10", "65536", "-2147483648",
                                               "0.001", "6", "100", "1E20", "-9"};
        static const char* const kStrings[] = {"\"abc\"", "\"Hello world\"", "\"12\"", "\"\"", "\"x\""};
        for (const char* v : {"A", "B", "C", "D"})
            if (fC.Chance(85)) Emit(std::string(v) + " = " + kNumbers[fC.Pick(std::size(kNumbers))]);
        if (fC.Chance(70)) Emit("S$ = " + std::string(kStrings[fC.Pick(std::size(kStrings))]));
        if (fC.Chance(50)) Emit("T$ = " + std::string(kStrings[fC.Pick(std::size(kStrings))]));
        // Every operator meets the start values right away, before anything
        // else can end the run.
        static const char* const kOps[] = {" + ", " - ", " * ", " / ", " mod ", " and ", " or ", " xor ",
                                           " = ", " < ", " > ", " <= ", " >= ", " <> "};
        static const char* const kVars[] = {"A", "B", "C", "D"};
        std::string items;
        for (uint32_t n = 2 + fC.Pick(4); n > 0; --n) {
            const std::string left = kVars[fC.Pick(4)], op = kOps[fC.Pick(std::size(kOps))];
            items += std::string(items.empty() ? "" : ";\" \";") + (fC.Chance(20) ? "-" : "") + left + op + kVars[fC.Pick(4)];
        }
        Emit("PRINT " + items);
    }
    std::string ForwardTarget(int block) {
        const int span = static_cast<int>(fBlockLabels.size()) - 1 - block;
        return Ref(fBlockLabels[block + 1 + static_cast<int>(fC.Pick(static_cast<uint32_t>(span)))]);
    }

    void Block(int b) {
        switch (fC.Pick(19)) {
            case 16: case 17: case 18: Repeat(); break;
            case 0: case 1: case 2: case 3: Emit(Simple()); break;
            case 4: Emit("IF " + Condition() + " THEN " + Simple()); break;
            case 5: Emit("IF " + Condition() + " THEN GOTO " + ForwardTarget(b)); break;
            case 6: Emit("GOSUB " + std::to_string(SubLine(static_cast<int>(fC.Pick(fSubCount))))); break;
            case 7: case 8: Loop(b, 0); break;
            case 9:
                if (fC.Chance(50)) {
                    Emit("GOTO " + ForwardTarget(b));
                    break;
                }
                Selector();
                Emit("ON " + OnSelector() + " GOTO " + Targets(b));
                break;
            case 10:
                Selector();
                Emit("ON " + OnSelector() + " GOSUB " + SubTargets());
                break;
            case 11: Emit(fC.Chance(70) ? "CLEARVAR" : "IF " + Condition() + " THEN CLEARVAR"); break;
            case 12: Emit(fC.Chance(70) ? "STOP" : "IF " + Condition() + " THEN STOP"); break;
            case 13: Emit(fC.Chance(50) ? "TRACE" : "UNTRACE"); break;
            case 14:
                if (fC.Chance(30)) {
                    Emit("INPUT " + std::string(fC.Chance(70) ? "A" : "S$"));
                    ++fInputs;
                } else {
                    Emit("IF " + Condition() + " THEN END");
                }
                break;
            default:
                // A nested RUN, bounded by the run nesting limit.
                if (fC.Chance(15)) Emit("IF A = 0 THEN RUN");
                else Emit(fC.Chance(50) ? kShowState : Simple());
                break;
        }
    }

    // The selector of an ON line: mostly in range, sometimes a half that
    // rounds to even, sometimes 0 or past the targets.
    void Selector() {
        static const char* const kValues[] = {"1", "2", "3", "1.5", "2.5", "0.5", "0", "4", "-1"};
        Emit("Q = " + std::string(kValues[fC.Pick(fC.Chance(80) ? 6 : std::size(kValues))]));
    }
    std::string OnSelector() { return fC.Chance(90) ? "Q" : NumVar(); }
    std::string Targets(int b) {
        std::string t = ForwardTarget(b);
        for (uint32_t n = fC.Pick(3); n > 0; --n) t += (fC.Chance(85) ? ", " : " ") + ForwardTarget(b);
        return t;
    }
    std::string SubTargets() {
        std::string t = std::to_string(SubLine(static_cast<int>(fC.Pick(fSubCount))));
        for (uint32_t n = fC.Pick(3); n > 0; --n) t += ", " + std::to_string(SubLine(static_cast<int>(fC.Pick(fSubCount))));
        return t;
    }

    // A loop made of a backward GOTO and a counter, which stops on one of
    // its rounds: CONTINUE then runs its lines again, after the edits.
    void Repeat() {
        const std::string counter = "W" + std::to_string(fLoopCount++);
        const int top = NewLabel();
        fLabelAt[top] = static_cast<int>(fMain.size());
        Emit(counter + " = " + counter + " + 1");
        for (uint32_t n = 1 + fC.Pick(4); n > 0; --n) {
            fRepeatLines.push_back(MainLine(static_cast<int>(fMain.size())));
            if (fC.Chance(20))
                Emit("GOSUB " + std::to_string(SubLine(static_cast<int>(fC.Pick(fSubCount)))));
            else
                Emit(fC.Chance(25) ? kShowState : Simple());
        }
        Emit("IF " + counter + " = " + std::to_string(1 + fC.Pick(3)) + " THEN STOP");
        Emit("IF " + counter + " < 4 THEN GOTO " + Ref(top));
    }

    // FOR ... NEXT with every kind of step. A zero step leaves through a
    // counter, as does a loop with a counter set to leave early.
    void Loop(int b, int nesting) {
        const std::string v = nesting == 0 ? "I" : "J";
        const std::string counter = "Z" + std::to_string(fLoopCount++);
        std::string from = std::to_string(static_cast<int>(fC.Pick(4)) - 1);
        std::string to = std::to_string(fC.Pick(5));
        std::string step;
        bool guarded = false;
        switch (fC.Pick(8)) {
            case 0: step = " STEP 0"; guarded = true; break;
            case 1: step = " STEP 0.5"; break;
            case 2: step = " STEP 0.25"; break;
            case 3: step = " STEP 2"; break;
            case 4: step = " STEP " + NumExpr(1); guarded = true; break;
            case 5: from = NumExpr(1); to = NumExpr(1); guarded = true; break;
            case 6:  // across 2^62, where whole-number stepping stops
                if (fC.Chance(50)) break;
                from = fC.Chance(50) ? "4611686018427387902" : "-4611686018427387906";
                to = from[0] == '-' ? "-4611686018427387902" : "4611686018427387906.5";
                break;
            default: break;
        }
        const int after = NewLabel();
        if (guarded) Emit(counter + " = 0");
        Emit("FOR " + v + " = " + from + " TO " + to + step);
        if (guarded) {
            Emit(counter + " = " + counter + " + 1");
            Emit("IF " + counter + " > 3 THEN GOTO " + Ref(after));
        }
        for (uint32_t n = 1 + fC.Pick(3); n > 0; --n) {
            switch (fC.Pick(8)) {
                case 0: if (nesting == 0) { Loop(b, 1); break; } [[fallthrough]];
                case 1: Emit("GOSUB " + std::to_string(SubLine(static_cast<int>(fC.Pick(fSubCount))))); break;
                case 2: Emit("IF " + Condition() + " THEN " + Simple()); break;
                case 3: Emit(fC.Chance(80) ? "IF " + v + " >= 2 THEN GOTO " + Ref(after) : "STOP"); break;
                case 4: {
                    // The body changes the loop's variable (it stays on or above its value).
                    static const char* const kChanges[] = {" + 1", " + 0.5", " * 1", " + 0"};
                    Emit(v + " = " + v + kChanges[fC.Pick(std::size(kChanges))]);
                    break;
                }
                default: Emit(Simple()); break;
            }
        }
        Emit(fC.Chance(95) ? "NEXT" : "NEXT " + v);
        // The label after the loop is the next block's first line.
        fLabelAt[after] = static_cast<int>(fMain.size());
    }

    // Subroutine s: a few statements, perhaps a call of a later one or a
    // bounded call of itself, then RETURN. A rare one calls itself without
    // end, up to the limit of open returns.
    void Subroutine(int s) {
        int nr = SubLine(s);
        auto put = [&](const std::string& text) {
            fLines[nr] = text;
            nr += 10;
        };
        if (fC.Chance(2)) put("GOSUB " + std::to_string(SubLine(s)));
        for (uint32_t n = 1 + fC.Pick(3); n > 0; --n) {
            switch (fC.Pick(7)) {
                case 0:
                    if (s + 1 < fSubCount) {
                        put("GOSUB " + std::to_string(SubLine(s + 1 + static_cast<int>(fC.Pick(fSubCount - s - 1)))));
                        break;
                    }
                    [[fallthrough]];
                case 1: put("IF " + Condition() + " THEN RETURN"); break;
                case 2:
                    put("R = R + 1");
                    put("IF R < 4 THEN GOSUB " + std::to_string(SubLine(s)));
                    break;
                default: put(Simple()); break;
            }
        }
        put(fC.Chance(95) ? "RETURN" : "PRINT \"no return\"");
    }

    // Answers for INPUT statements, typed right after RUN; when the program
    // does not reach its INPUT they are executed at the prompt instead.
    std::string InputAnswers() {
        std::string out;
        for (int i = 0; i < fInputs; ++i) out += fC.Chance(70) ? std::to_string(fC.Pick(20)) + "\n" : "abc\n";
        return out;
    }

    // A command typed after the run: mostly CONTINUE and edits of lines.
    std::string Command() {
        switch (fC.Pick(19)) {
            case 0: case 1: case 2: return "CONTINUE\n";
            case 3: return "RUN\n";
            case 4: case 5: {  // replace a line with another statement
                const int nr = SomeLine();
                std::string text = fC.Chance(20) ? "STOP" : Simple();
                fLines[nr] = text;
                return std::to_string(nr) + " " + text + "\n";
            }
            case 14: case 15: case 16: case 17: case 18: {
                // Change one number or name of a line that runs again after
                // CONTINUE: the new text keeps the old one's layout, which is
                // where a result kept from the old text would show.
                const int nr = RerunLine();
                std::string text = Retouch(fLines.count(nr) ? fLines[nr] : "PRINT 1");
                fLines[nr] = text;
                return std::to_string(nr) + " " + text + "\n";
            }
            case 6: {  // delete a line
                const int nr = SomeLine();
                fLines.erase(nr);
                return std::to_string(nr) + "\n";
            }
            case 7: {  // insert a line between two
                const int nr = SomeLine() + 5;
                std::string text = fC.Chance(30) ? "GOTO " + std::to_string(SomeLine()) : Simple();
                if (fC.Chance(20)) text = "STOP";
                fLines[nr] = text;
                return std::to_string(nr) + " " + text + "\n";
            }
            case 8: return "CLEARVAR\n";
            case 9: return "PRINT " + Printable() + "\n";
            case 10: return fC.Chance(50) ? "TRACE\n" : "UNTRACE\n";
            case 11: return (fC.Chance(60) ? "BREAK " : "UNBREAK ") + std::to_string(SomeLine()) + "\n";
            case 12: return NumVar() + " = " + NumExpr(2) + "\n";
            default: return fC.Chance(50) ? "LIST\n" : "GOTO " + std::to_string(SomeLine()) + "\n";
        }
    }

    // A line that runs again after CONTINUE: in a GOTO loop that stops, or
    // in a subroutine.
    int RerunLine() {
        if (!fRepeatLines.empty() && fC.Chance(60)) return fRepeatLines[fC.Pick(static_cast<uint32_t>(fRepeatLines.size()))];
        return fC.Chance(70) ? SomeSubroutineLine() : SomeLine();
    }

    int SomeSubroutineLine() {
        auto first = fLines.lower_bound(kSubBase);
        const auto n = static_cast<uint32_t>(std::distance(first, fLines.end()));
        if (n == 0) return SomeLine();
        std::advance(first, fC.Pick(n));
        return first->first;
    }

    // The text with one digit or one variable name outside the string
    // literals replaced by another of the same length.
    std::string Retouch(std::string text) {
        static const char kNames[] = "ABCDXQ";
        std::vector<std::size_t> spots;
        bool quoted = false;
        auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '$'; };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '"') quoted = !quoted;
            if (quoted) continue;
            const bool alone = (i == 0 || !isName(text[i - 1])) && (i + 1 == text.size() || !isName(text[i + 1]));
            if (std::isdigit(static_cast<unsigned char>(c)) || (alone && std::strchr(kNames, c))) spots.push_back(i);
        }
        // Names first: a changed digit is often a jump to a missing line.
        // Only names where rnd is: (rnd * 0) must stay 0.
        std::vector<std::size_t> names;
        for (std::size_t i : spots)
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) names.push_back(i);
        if (text.find("rnd") != std::string::npos || (!names.empty() && fC.Chance(70))) spots = names;
        if (spots.empty()) return text;
        const std::size_t at = spots[fC.Pick(static_cast<uint32_t>(spots.size()))];
        if (std::isdigit(static_cast<unsigned char>(text[at])))
            text[at] = static_cast<char>('0' + (text[at] - '0' + 1 + fC.Pick(9)) % 10);
        else
            text[at] = kNames[fC.Pick(sizeof kNames - 1)];
        return text;
    }

    int SomeLine() {
        if (fLines.empty()) return 10;
        auto it = fLines.begin();
        std::advance(it, fC.Pick(static_cast<uint32_t>(fLines.size())));
        return it->first;
    }

    tChoices& fC;
    std::vector<tPendingLine> fMain;
    std::map<int, int> fLabelAt;  // label -> index of its first line in fMain
    std::vector<int> fBlockLabels;
    std::vector<int> fRepeatLines;  // numbers of the lines in GOTO loops
    std::map<int, std::string> fLines;  // the program as typed: number -> text
    int fLabelCount = 0;
    int fLoopCount = 0;
    int fSubCount = 1;
    int fInputs = 0;
    bool fSafe = false;  // this session's expressions avoid the operations that fail
};

// Whole-number sessions: programs whose values are mostly whole numbers, so
// that compiled lines compute them in 64-bit integers, with values next to
// and across +-2^63 and 2^64, products that leave 64 bits, and fractions
// mixed in. Every loop pass shows each variable with its last six digits
// (computed the extended way), so that a difference of one in a 20-digit
// value shows.
class tWholeSessionGenerator {
public:
    // With `fractions`, also values V / 2^s: halves, quarters, literals and
    // quotients by powers of two near the bounds of V (2^63) and s (62),
    // steps that halve or square a value, beside the whole numbers and the
    // other fractions.
    explicit tWholeSessionGenerator(tChoices& c, bool fractions = false) : fC(c), fFractions(fractions) {}

    std::string Session() {
        std::string out;
        int nr = 10;
        const auto line = [&](const std::string& text) {
            out += std::to_string(nr) + " " + text + "\n";
            nr += 10;
        };
        for (const char* v : kVars) line(std::string(v) + " = " + WholeStart());
        line("FOR K = 1 TO " + std::to_string(2 + fC.Pick(6)));
        for (uint32_t n = 3 + fC.Pick(6); n > 0; --n) line(WholeStatement());
        if (fC.Chance(50)) {
            // ON with a selector made by mod: each target line assigns, and
            // all of them go on to the line after the last.
            const int first = nr + 20;
            line("S = K mod 3 + 1");
            line("ON S GOTO " + std::to_string(first) + ", " + std::to_string(first + 20) + ", " +
                 std::to_string(first + 40));
            for (int i = 0; i < 3; ++i) {
                line(WholeAssignment());
                line("GOTO " + std::to_string(first + 60));
            }
        }
        line("GOSUB 900");
        line("NEXT K");
        line("GOSUB 900");
        line("END");
        nr = 900;
        for (const char* v : kVars) {
            const std::string name = v;
            line("PRINT " + name + ";\" \";" + name + " - int(" + name + " / 1000000) * 1000000");
        }
        line("RETURN");
        return out + "RUN\n";
    }

private:
    static constexpr const char* kVars[] = {"A", "B", "C", "D"};

    // Whole numbers at the edges of 32 and 64 bits and of the square root
    // of 2^63, and a few fractions among them.
    std::string WholeLiteral() {
        static const char* const kEdges[] = {
            "0", "1", "2", "3", "7", "10", "255", "65536", "2147483647", "2147483648", "4294967296",
            "3037000499", "3037000500", "4611686018427387904", "9223372036854775805", "9223372036854775807",
            "9223372036854775808", "18446744073709551615", "18446744073709551616", "18446744073709551617"};
        static const char* const kFractions[] = {"0.5", "2.5", "(1 / 3)", "1E-3"};
        if (fFractions && fC.Chance(35)) {
            static const char* const kDyadic[] = {
                "0.5", "0.25", "1.5", "2.75", "0.125", "3.375", "0.1", "(1 / 3)",
                "(1 / 4611686018427387904)",               // 2^-62, the finest step
                "(3 / 4611686018427387904)", "(1 / 9223372036854775808)",  // 2^-63: one step finer
                "(4611686018427387903 + 0.5)",             // V = 2^63 - 1 at s = 1
                "(9223372036854775807 + 0.5)",             // V beyond 2^63
                "4611686018427387904.25", "(2147483647 / 1024)"};
            const std::string d = kDyadic[fC.Pick(std::size(kDyadic))];
            return fC.Chance(25) ? "-" + d : d;
        }
        if (fC.Chance(10)) return kFractions[fC.Pick(std::size(kFractions))];
        const std::string edge = kEdges[fC.Pick(std::size(kEdges))];
        return fC.Chance(25) ? "-" + edge : edge;
    }
    std::string WholeStart() { return fC.Chance(80) ? WholeLiteral() : std::to_string(fC.Pick(100)); }
    std::string WholeOperand() {
        if (fC.Chance(55)) return fC.Chance(20) ? "K" : kVars[fC.Pick(std::size(kVars))];
        return fC.Chance(50) ? WholeLiteral() : std::to_string(1 + fC.Pick(20));
    }
    std::string WholeExpr(int depth) {
        if (depth <= 0 || fC.Chance(25)) return WholeOperand();
        if (fFractions && fC.Chance(20)) {
            static const char* const kPowers[] = {"2", "4", "8", "1024", "4294967296", "4611686018427387904",
                                                  "9223372036854775808", "0.5", "-2"};
            return "(" + WholeExpr(depth - 1) + " / " + kPowers[fC.Pick(std::size(kPowers))] + ")";
        }
        static const char* const kOps[] = {" + ", " - ", " * ", " / ", " = ", " < ", " > ",
                                           " <= ", " >= ", " <> ", " + ", " * ", " - "};
        // The 32-bit operators report operands beyond 32 bits: the counter
        // and small literals on their sides, a few times something else.
        static const char* const kIntOps[] = {" mod ", " and ", " or ", " xor "};
        switch (fC.Pick(9)) {
            case 0: return "-" + WholeExpr(depth - 1);
            case 1: return "(" + WholeExpr(depth - 1) + ")";
            case 2: return "int(" + WholeExpr(depth - 1) + " / " + std::to_string(2 + fC.Pick(9)) + ")";
            case 3: {
                // round reports beyond 32 bits, so it is the rarest.
                static const char* const kFunctions[] = {"abs(", "abs(", "sgn(", "int(", "round("};
                return kFunctions[fC.Pick(std::size(kFunctions))] + WholeExpr(depth - 1) + ")";
            }
            case 4:
                return "(" + (fC.Chance(90) ? std::string(fC.Chance(50) ? "K" : "-K") : WholeOperand()) +
                       kIntOps[fC.Pick(std::size(kIntOps))] + std::to_string(static_cast<int>(fC.Pick(13)) - 6) + ")";
            default: return WholeExpr(depth - 1) + kOps[fC.Pick(std::size(kOps))] + WholeExpr(depth - 1);
        }
    }
    std::string WholeAssignment() {
        const std::string v = kVars[fC.Pick(std::size(kVars))];
        // A step that crosses a bound in a few passes, or any expression.
        if (fC.Chance(30)) return v + " = " + v + (fC.Chance(50) ? " + " : " - ") + WholeOperand();
        if (fFractions && fC.Chance(50)) {
            // A chain of three or four operators over literals (K / 2 * 3 + 4 - 5),
            // the shape the fraction way takes at a root.
            static const char* const kOps[] = {" + ", " - ", " * ", " / "};
            static const char* const kPowers[] = {"2", "4", "8", "4611686018427387904"};
            // The first step halves (or quarters...) the counter or a variable.
            std::string e = (fC.Chance(60) ? std::string("K") : std::string(kVars[fC.Pick(std::size(kVars))])) +
                            " / " + kPowers[fC.Pick(3)];
            for (uint32_t i = 2 + fC.Pick(2); i > 0; --i) {
                const std::string op = kOps[fC.Pick(std::size(kOps))];
                std::string operand;
                if (op == " / " && fC.Chance(80))
                    operand = kPowers[fC.Pick(std::size(kPowers))];
                else if (op == " * " && fC.Chance(40))  // a product whose shifts add up past the bound
                    operand = std::string("(") + (fC.Chance(50) ? "K" : kVars[fC.Pick(std::size(kVars))]) +
                              (fC.Chance(50) ? " / 1099511627776)" : " / 4294967296)");
                else
                    operand = WholeOperand();
                e += op + operand;
            }
            if (fC.Chance(25)) return "IF " + e + (fC.Chance(50) ? " < " : " >= ") + WholeOperand() + " THEN " + v + " = " + e;
            return v + " = " + e;
        }
        if (fFractions && fC.Chance(25)) {
            // Steps that add bits below the point, or double them.
            static const char* const kSteps[] = {" / 2 + ", " / 4 - ", " * 0.5 + ", " * 1.5 - ", " * ", " + 0.25 * "};
            return v + " = " + v + kSteps[fC.Pick(std::size(kSteps))] +
                   (fC.Chance(40) ? v : fC.Chance(50) ? std::string("K") : WholeOperand());
        }
        if (fC.Chance(20)) {
            // Two operators over variables and operands, in either order of
            // precedence: compiled code makes A op B op C in one step.
            static const char* const kOps[] = {" + ", " - ", " * ", " / ", " mod "};
            const auto op = [&] { return std::string(kOps[fC.Pick(std::size(kOps))]); };
            const std::string first = op(), second = op();
            const auto operand = [&](const std::string& next) {
                return next == " mod " ? (fC.Chance(50) ? std::string("K") : std::to_string(1 + fC.Pick(9)))
                                       : WholeOperand();
            };
            const std::string left = first == " mod " && fC.Chance(80) ? "K" : kVars[fC.Pick(std::size(kVars))];
            return v + " = " + left + first + operand(first) + second + operand(second);
        }
        return v + " = " + WholeExpr(3);
    }
    std::string WholeStatement() {
        if (fC.Chance(20)) {
            // A comparison over one operator of a variable and an operand,
            // on either side: the shape that compiled code tests in one step.
            static const char* const kOps[] = {" + ", " - ", " * ", " / ", " mod "};
            static const char* const kCmp[] = {" < ", " > ", " = ", " <> ", " <= ", " >= "};
            const std::string op = kOps[fC.Pick(std::size(kOps))];
            const bool mod = op == " mod ";
            const std::string left = mod ? std::string(fC.Chance(80) ? "K" : kVars[fC.Pick(std::size(kVars))])
                                         : std::string(kVars[fC.Pick(std::size(kVars))]);
            const std::string right = mod ? (fC.Chance(30) ? std::string("K") : std::to_string(static_cast<int>(fC.Pick(9)) - 4))
                                          : WholeOperand();
            const std::string cmp = kCmp[fC.Pick(std::size(kCmp))];
            if (fC.Chance(40))  // the operator on the right, a variable on the left
                return "IF " + std::string(kVars[fC.Pick(std::size(kVars))]) + cmp + left + op + right + " THEN " +
                       WholeAssignment();
            return "IF " + left + op + right + cmp + WholeOperand() + " THEN " + WholeAssignment();
        }
        if (fC.Chance(25)) {
            static const char* const kCmp[] = {" < ", " > ", " = ", " <> ", " <= ", " >= "};
            return "IF " + WholeExpr(2) + kCmp[fC.Pick(std::size(kCmp))] + WholeExpr(2) + " THEN " + WholeAssignment();
        }
        return WholeAssignment();
    }

    tChoices& fC;
    bool fFractions;
};

// ---------------------------------------------------------------------------
// Runner

// Program lines one session may run in all: far more than a generated
// program needs, and a bound for the loops that typed edits can make.
constexpr uint64_t kSessionLineBudget = 100000;

// The environment switch that turns the compiled form of the lines off.
constexpr const char* kNoCompileVariable = "PELKO_NO_COMPILE";

// Serves the typed lines as standard input and collects what is written.
class tCaptureConsoleIO : public tConsoleIO {
public:
    tCaptureConsoleIO(std::string_view input, std::string& output) : fInput(input), fOutput(output) {}
    int ReadByte() override { return fPos < fInput.size() ? static_cast<unsigned char>(fInput[fPos++]) : kIOEnd; }
    int ReadByteTimeout(int /*timeout_ms*/) override { return ReadByte(); }
    void WriteBytes(std::string_view bytes) override { fOutput.append(bytes); }

private:
    std::string fInput;
    std::size_t fPos = 0;
    std::string& fOutput;
};

// Plays one session in transcript mode with the sandbox on and returns its
// transcript followed by the exit code. `readingPath` sets the switch that
// forces the reading path for this session; otherwise it is removed.
inline std::string RunSession(std::string_view input, bool readingPath) {
    if (readingPath)
        setenv(kNoCompileVariable, "1", 1);
    else
        unsetenv(kNoCompileVariable);
    SetSandbox(true);
    SetExitCode(0);
    ClearInterrupt();
    gError = false;
    tcPelko::SetLineBudget(kSessionLineBudget);
    std::string output;
    {
        std::unique_ptr<tScreenCrt> screen =
            tScreenCrt::CreateTranscript(std::make_unique<tCaptureConsoleIO>(input, output));
        gScreen = screen.get();
        auto shell = std::make_unique<tcPelko>(0, nullptr);
        PelkoApp = shell.get();
        if (gBlnRunApp) shell->Run();
        PelkoApp = nullptr;
        shell.reset();
        gScreen = nullptr;
    }
    unsetenv(kNoCompileVariable);
    tcPelko::SetLineBudget(UINT64_MAX);
    SetSandbox(false);
    return output + "[exit " + std::to_string(GetExitCode()) + "]\n";
}

// Where two transcripts part: the byte, then the first differing line with
// a little context and both sides marked, for the failure message.
inline std::string Diff(const std::string& compiled, const std::string& reading) {
    const auto parted = std::mismatch(compiled.begin(), compiled.end(), reading.begin(), reading.end());
    auto split = [](const std::string& s) {
        std::vector<std::string> lines;
        std::istringstream in(s);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    const std::vector<std::string> a = split(compiled), b = split(reading);
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    std::ostringstream out;
    out << "(from byte " << (parted.first - compiled.begin()) << " on)\n";
    const std::size_t from = i > 3 ? i - 3 : 0;
    for (std::size_t k = from; k < i; ++k) out << "  " << a[k] << "\n";
    for (std::size_t k = i; k < a.size() && k < i + 6; ++k) out << "- " << a[k] << "   (compiled)\n";
    for (std::size_t k = i; k < b.size() && k < i + 6; ++k) out << "+ " << b[k] << "   (reading path)\n";
    return out.str();
}

// Runs the session both ways; empty when the transcripts are equal byte for
// byte, else the session and the difference.
inline std::string Compare(const std::string& session) {
    const std::string compiled = RunSession(session, false);
    const std::string reading = RunSession(session, true);
    if (compiled == reading) return {};
    return "session typed:\n" + session + "\ndifference:\n" + Diff(compiled, reading);
}

}  // namespace differential
