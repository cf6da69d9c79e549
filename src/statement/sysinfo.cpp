// Information and external commands: stub until the real ones land.
#include "statement/statement.h"
void tcStatement::Do_Stmt_Info() {}
void tcStatement::Do_Stmt_Help() {}
void tcStatement::Do_Stmt_Bye() {}
void tcStatement::Do_Stmt_Compile() {}
void tcStatement::Do_Stmt_Execute() {}
