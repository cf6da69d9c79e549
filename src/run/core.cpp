// Builds the interpreter's parts in their fixed order and takes them down in
// reverse, setting and clearing their globals.
#include "run/core.h"

tInterpreterCore::tInterpreterCore(uint32_t maxProgramLines) {
    Program = std::make_unique<tcProgram>();
    // Replaces the store's default of 10000 lines before gProgram makes the store reachable.
    Program->fMaxLines = maxProgramLines;
    gProgram = Program.get();
    VariableString = std::make_unique<tcVariableStringList>(255);
    gVariableString = VariableString.get();
    VariableNumber = std::make_unique<tcVariableNumberList>();
    gVariableNumber = VariableNumber.get();
    VariableDate = std::make_unique<tcVariableDateList>();
    gVariableDate = VariableDate.get();
    Parser = std::make_unique<tcParser>();
    gParser = Parser.get();
    Statement = std::make_unique<tcStatement>();
    gStatement = Statement.get();
    Scanner = std::make_unique<tcScanner>();
    gScanner = Scanner.get();
    // Needs the finished executor: the loop keeps a reference to it and enters itself as its
    // fRunDriver.
    RunLoop = std::make_unique<tcRunLoop>(*Statement);
}

tInterpreterCore::~tInterpreterCore() {
    // Goes before Statement, because the loop's destructor still reads fRunDriver through its
    // reference to the executor.
    RunLoop.reset();
    Scanner.reset();
    // Cleared only after the reset, so the global is still set while the part's destructor runs.
    gScanner = nullptr;
    Statement.reset();
    gStatement = nullptr;
    Parser.reset();
    gParser = nullptr;
    VariableString.reset();
    gVariableString = nullptr;
    VariableNumber.reset();
    gVariableNumber = nullptr;
    VariableDate.reset();
    gVariableDate = nullptr;
    // The store goes last, so gProgram stays valid while the other parts are destroyed.
    Program.reset();
    gProgram = nullptr;
}
