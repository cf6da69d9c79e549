// The syntax of the statements, written once over a sink: the executor's
// handlers act on each part as they read it, the line compiler records it,
// the checker finds what a run would report or skip. A sink's Error reports
// (the executor), refuses (the compiler) or finds (the checker); either way
// the statement ends there. Each routine returns false when the statement
// ended early.
#pragma once

#include <cstdint>
#include <string_view>

#include "diagnostics/func.h"
#include "expression/reader.h"
#include "expression/scanner.h"
#include "tokenizer/const.h"

// One statement, as the dispatcher reads what starts it: nothing (the end
// of the line), a character that starts no statement (a digit, a quote, an
// operator or ":"; left unread), the variable marker of an assignment, a
// keyword token of one of the statement groups, or any other code (consumed).
// The sink's Keyword finds the statement's entry in its table.
template <class S>
[[gnu::always_inline]] inline bool DispatchStatement(S& s, tcScanner& sc) {
    sc.SkipSpaces();
    if (sc.GetEndOfLine()) return s.EmptyStatement();
    const auto ch = static_cast<uint8_t>(sc.GetCharCur());
    if (ch >= 32) return s.NoStatement(ch);
    sc.GetCharacter();
    switch (ch) {
        case tsc_Command:
        case tsc_Statement:
        case tsc_FileIO:
        case tsc_Console: return s.Keyword(ch, static_cast<uint8_t>(sc.GetCharacter()));
        case tsc_Variable: return s.Assignment();
        default: return s.StatementExpected(ch);
    }
}

// IF condition THEN statement. The sink's IfCondition evaluates (or
// compiles) the condition and tells whether to go on to THEN.
template <class S>
[[gnu::always_inline]] inline bool ReadIf(S& s, tcScanner& sc) {
    if (!s.IfCondition()) return false;
    if (!CheckStatementToken(sc, kw::Then)) return s.Error(err_SyntaxError, "");
    return s.IfThen();
}

// GOTO n, GOSUB n
template <class S>
[[gnu::always_inline]] inline bool ReadJump(S& s, tcScanner& sc, bool gosub) {
    int32_t n;
    if (tErrorCode err = sc.ScanInt(n); err != no_Error) return s.Error(err, "");
    return s.Jump(n, gosub);
}

// variable = expression, after the variable marker.
template <class S>
[[gnu::always_inline]] inline bool ReadLet(S& s, tcScanner& sc) {
    s.Log("do_Stmt_Let");
    sc.SkipSpaces();
    std::string_view name;  // a view into the line
    tVariableTyp typ;
    s.LetVariable(name, typ);
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter('=')) return s.Error(err_CharExpected, "=");
    return s.LetValue(name, typ);
}

// LET variable = expression (and CONST, which reads the same): the
// variable marker must follow the keyword.
template <class S>
inline bool ReadLetKeyword(S& s, tcScanner& sc) {
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter(static_cast<char>(tsc_Variable))) return s.Error(err_VariableExpected, "");
    return ReadLet(s, sc);
}

// REM: the rest of the line is a remark, which nothing reads.
template <class S>
inline bool ReadRem(S& s, tcScanner& sc) {
    s.Log("do_Stmt_Rem");
    sc.fLinePos = static_cast<uint32_t>(sc.fPrgmLen) + 1;
    return s.Remark();
}

// PRINT [expression { ";" expression }]
template <class S>
[[gnu::always_inline]] inline bool ReadPrint(S& s, tcScanner& sc) {
    if (!sc.GetEndOfStatement()) {
        for (;;) {
            if (!s.PrintItem()) break;
            sc.SkipSpaces();
            if (!sc.CheckNextCharacter(';')) break;
        }
    }
    return s.PrintEnd();
}

// FOR variable = start TO end [STEP step]
template <class S>
[[gnu::always_inline]] inline bool ReadFor(S& s, tcScanner& sc) {
    sc.SkipSpaces();
    if (sc.GetCharacter() != static_cast<char>(tsc_Variable)) return s.Error(err_VariableExpected, "");
    std::string_view name;
    tVariableTyp typ;
    s.ReadVariable(name, typ);
    if (typ == tVT_String) return s.Error(err_SyntaxError, "");
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter('=')) return s.Error(err_CharExpected, "=");
    if (!s.ForStart()) return false;
    if (!CheckStatementToken(sc, kw::To)) return s.Error(err_CharExpected, "to");
    if (!s.ForEnd()) return false;
    if (!sc.GetEndOfStatement()) {
        if (!CheckStatementToken(sc, kw::Step)) return s.Error(err_CharExpected, "step");
        if (!s.ForStep()) return false;
    }
    return s.ForOpen(name);
}

// One entry of ON's list: a line number and the "," after it.
inline tErrorCode ReadOnEntry(tcScanner& sc, int32_t& n) {
    if (tErrorCode err = sc.ScanInt(n); err != no_Error) return err;
    if (n == 0) return no_Error;  // ends the list where it stands
    sc.SkipSpaces();
    sc.CheckNextCharacter(',');
    return no_Error;
}

// ON's list after GOTO or GOSUB: line numbers, each with an optional ",",
// up to a 0 or to what is no number. The sink takes each number with where
// it starts (OnEntry, false when it has what it needs), is told of what is
// no number (OnListFault, false to end the statement there) and ends the
// list (OnListEnd).
template <class S>
[[gnu::always_inline]] inline bool ReadOnList(S& s, tcScanner& sc, bool gosub) {
    s.OnListStart(gosub);
    for (;;) {
        const uint32_t at = sc.fLinePos;
        int32_t n;
        if (tErrorCode err = ReadOnEntry(sc, n); err != no_Error) {
            if (!s.OnListFault(err, at)) return false;
            break;
        }
        if (!s.OnEntry(n, at) || n == 0) break;
    }
    return s.OnListEnd();
}

// ON variable GOTO n1, n2, ... or ON variable GOSUB n1, n2, ...
template <class S>
[[gnu::always_inline]] inline bool ReadOn(S& s, tcScanner& sc) {
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter(static_cast<char>(tsc_Variable))) return s.Error(err_VariableExpected, "");
    std::string_view name;
    tVariableTyp typ;
    s.ReadVariable(name, typ);
    if (!s.OnSelector(name)) return false;  // ON reads the number store whatever the name's type
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter(static_cast<char>(tsc_Statement))) return s.Error(err_SyntaxError, "");
    const auto slot = static_cast<uint8_t>(sc.GetCharacter());
    if (slot != kw::Goto && slot != kw::Gosub) return s.Error(err_SyntaxError, "");
    s.Log(slot == kw::Goto ? "do_Stmt_On...Goto" : "do_Stmt_On...Gosub");
    return ReadOnList(s, sc, slot == kw::Gosub);
}

// INPUT variable { "," variable }: the sink takes each variable in turn
// (the executor reads a value into it).
template <class S>
inline bool ReadInput(S& s, tcScanner& sc) {
    sc.SkipSpaces();
    do {
        const char ch = sc.GetCharacter();
        s.InputMarker(ch);
        if (ch != static_cast<char>(tsc_Variable)) return s.Error(err_VariableExpected, "");
        std::string_view name;
        tVariableTyp typ;
        s.ReadVariable(name, typ);
        if (!s.InputItem(name, typ)) return false;
    } while (sc.CheckNextCharacter(','));
    return true;
}

// "(a, b)" of ScrColor and ScrCurPos: "(" directly after the keyword, then
// two numbers, each within 0..max, with blanks allowed before "," and ")".
template <class S>
inline bool ReadScreenPair(S& s, tcScanner& sc, int32_t maxA, int32_t maxB, int32_t& a, int32_t& b) {
    if (!sc.CheckNextCharacter('(')) return s.Error(err_CharExpected, "(");
    if (!s.ScreenValue(maxA, a)) return false;
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter(',')) return s.Error(err_CharExpected, ",");
    if (!s.ScreenValue(maxB, b)) return false;
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter(')')) return s.Error(err_CharExpected, ")");
    return true;
}

// EXECUTE(program, parameters, method): the sink reads and takes each
// argument in turn (0 the program, 1 its parameters, 2 the method).
template <class S>
inline bool ReadExecute(S& s, tcScanner& sc) {
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter('(')) return s.Error(err_CharExpected, "(");
    if (!s.ExecuteArgument(0)) return false;
    for (int i = 1; i < 3; ++i) {
        sc.SkipSpaces();
        if (!sc.CheckNextCharacter(',')) return s.Error(err_CharExpected, ",");
        if (!s.ExecuteArgument(i)) return false;
    }
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter(')')) return s.Error(err_CharExpected, ")");
    return true;
}

// LIST's range: nothing, "n", "n-", "-m" or "n-m"; the sink reads each
// line number (a missing one is reported, and 0 stands for it). False when
// no range was given.
template <class S>
inline bool ReadListRange(S& s, tcScanner& sc, int32_t& start, int32_t& end) {
    if (sc.GetEndOfStatement()) return false;
    if (sc.CheckNextCharacter('-')) {
        end = s.RangeNumber();
        return true;
    }
    start = s.RangeNumber();
    sc.SkipSpaces();
    if (!sc.CheckNextCharacter('-'))
        end = start;
    else if (!sc.GetEndOfStatement())
        end = s.RangeNumber();
    return true;
}
