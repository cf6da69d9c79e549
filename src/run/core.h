// tInterpreterCore: the interpreter's parts (program store, variable
// stores, parser, executor, line scanner and run loop), built in their one
// fixed order, each published in its global, and taken down in reverse.
// The shell and the unit tests' environment both build them here.
#pragma once

#include <cstdint>
#include <memory>

#include "expression/parser.h"
#include "expression/scanner.h"
#include "expression/variable.h"
#include "program/program.h"
#include "run/runloop.h"
#include "statement/statement.h"

struct tInterpreterCore {
    explicit tInterpreterCore(uint32_t maxProgramLines = kDefaultMaxProgramLines);
    ~tInterpreterCore();
    tInterpreterCore(const tInterpreterCore&) = delete;
    tInterpreterCore& operator=(const tInterpreterCore&) = delete;

    std::unique_ptr<tcProgram> Program;
    std::unique_ptr<tcVariableStringList> VariableString;
    std::unique_ptr<tcVariableNumberList> VariableNumber;
    std::unique_ptr<tcVariableDateList> VariableDate;
    std::unique_ptr<tcParser> Parser;
    std::unique_ptr<tcStatement> Statement;
    std::unique_ptr<tcScanner> Scanner;
    std::unique_ptr<tcRunLoop> RunLoop;
};
