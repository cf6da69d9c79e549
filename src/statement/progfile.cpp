// Program and file commands: stub until the real ones land.
#include "statement/statement.h"
void tcStatement::Do_Stmt_List() {}
void tcStatement::Do_Stmt_New() {}
void tcStatement::Do_Stmt_ClearVar() {}
void tcStatement::Do_Stmt_Save() {}
void tcStatement::Do_Stmt_Load() {}
void tcStatement::Do_Stmt_SaveBin() {}
void tcStatement::Do_Stmt_LoadBin() {}
void tcStatement::Do_Stmt_Dir() {}
void tcStatement::Do_Stmt_FileDelete() {}
void tcStatement::Do_Stmt_FileCopyMove(uint8_t) {}
