// Expression parser: stub until the real one lands.
#include "expression/parser.h"
tcParser* gParser = nullptr;
void tcParser::Parse_Expression() {}
void tcParser::Parse_Simple_Expression() {}
void tcParser::Parse_Term() {}
bool tcParser::Parse_Factor() { return false; }
tVariableRef tcParser::Parse_Variable() { return {}; }
bool tcParser::Parse_Function() { return false; }
void tcParser::settrue() {}
void tcParser::setfalse() {}
bool tcParser::CheckStackEqual() { return false; }
bool tcParser::CheckStackLessThan() { return false; }
bool tcParser::CheckStackGreaterThan() { return false; }
