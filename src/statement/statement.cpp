// Statement executor: stub until the real one lands.
#include "statement/statement.h"
tcStatement* gStatement = nullptr;
bool tcStatement::Execute_Statement() { return false; }
void tcStatement::Do_Stmt_Run() {}
void tcStatement::Do_Stmt_Run_Intern() {}
void tcStatement::Do_Stmt_Stop() {}
void tcStatement::Do_Stmt_End() {}
void tcStatement::Do_Stmt_Continue() {}
void tcStatement::Do_Stmt_Trace() {}
void tcStatement::Do_Stmt_UnTrace() {}
void tcStatement::Do_Stmt_Break() {}
void tcStatement::Do_Stmt_UnBreak() {}
void tcStatement::Do_Stmt_If() {}
void tcStatement::Do_Stmt_For() {}
void tcStatement::Do_Stmt_Next() {}
void tcStatement::Do_Stmt_On() {}
void tcStatement::Do_Stmt_Goto() {}
void tcStatement::Do_Stmt_Gosub() {}
void tcStatement::Do_Stmt_Return() {}
void tcStatement::Do_Stmt_Call() {}
void tcStatement::Do_Stmt_Let(tVariableProperties) {}
void tcStatement::Do_Stmt_Const() {}
void tcStatement::Do_Stmt_Rem() {}
void tcStatement::Do_Stmt_Randomize() {}
void tcStatement::Do_Stmt_Pause() {}
void tcStatement::Do_Stmt_Input() {}
void tcStatement::Do_Stmt_Print() {}
void tcStatement::Do_Stmt_Print_Stack(const tStackValue&) {}
void tcStatement::Do_Stmt_ScrClear() {}
void tcStatement::Do_Stmt_ScrColor() {}
void tcStatement::Do_Stmt_ScrCurPos() {}
void tcStatement::Do_Stmt_ScrBHVChar() {}
