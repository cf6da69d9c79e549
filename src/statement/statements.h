// Every statement and command with a handler, listed once: the executor's
// dispatch table, the checker's readers and the line compiler's steps are
// all made from this list, so the three cannot disagree about what a
// keyword token starts.
#pragma once

#include <array>
#include <cstdint>

#include "tokenizer/const.h"

// X(group, slot, handler, goOn, check, compile) for each keyword token that
// starts a statement:
//   handler  what the executor's table calls (statement.cpp's names: Call<&S::X>
//            calls the member X of the executor, which takes no argument);
//   goOn     the dispatcher's result after it: true lets the line go on
//            with ":";
//   check    the checker's reading of the statement (check.h);
//   compile  the line compiler's step for it (a member of the compiler);
//            Compile_Reading leaves the statement to the reading executor.
// Keywords of a group that are missing here (then, else, to, step, sub,
// subend, data, read, restore) start a statement that does nothing.
#define PELKO_STATEMENTS(X)                                                                                   \
    X(tsc_Command, kw::Run, Call<&S::Do_Stmt_Run>, false, Check_RunLine, Compile_Reading)                     \
    X(tsc_Command, kw::Stop, Call<&S::Do_Stmt_Stop>, false, Check_Nothing, Compile_Stop)                      \
    X(tsc_Command, kw::End, Call<&S::Do_Stmt_End>, false, Check_Nothing, Compile_End)                         \
    X(tsc_Command, kw::List, Call<&S::Do_Stmt_List>, true, Check_List, Compile_Reading)                       \
    X(tsc_Command, kw::New, Call<&S::Do_Stmt_New>, false, Check_Nothing, Compile_Reading)                     \
    X(tsc_Command, kw::Bye, Call<&S::Do_Stmt_Bye>, true, Check_Bye, Compile_Reading)                          \
    X(tsc_Command, kw::Trace, Call<&S::Do_Stmt_Trace>, false, Check_Nothing, Compile_Reading)                 \
    X(tsc_Command, kw::UnTrace, Call<&S::Do_Stmt_UnTrace>, false, Check_Nothing, Compile_Reading)             \
    X(tsc_Command, kw::Break, Call<&S::Do_Stmt_Break>, false, Check_LineNumber, Compile_Reading)              \
    X(tsc_Command, kw::UnBreak, Call<&S::Do_Stmt_UnBreak>, false, Check_LineNumber, Compile_Reading)          \
    X(tsc_Command, kw::Continue, Call<&S::Do_Stmt_Continue>, false, Check_Nothing, Compile_Reading)           \
    X(tsc_Command, kw::Info, Call<&S::Do_Stmt_Info>, false, Check_Nothing, Compile_Reading)                   \
    X(tsc_Command, kw::Help, Call<&S::Do_Stmt_Help>, false, Check_Nothing, Compile_Reading)                   \
    X(tsc_Command, kw::Compile, Call<&S::Do_Stmt_Compile>, false, Check_Unsupported, Compile_Reading)         \
    X(tsc_Command, kw::ClearVar, Call<&S::Do_Stmt_ClearVar>, false, Check_Nothing, Compile_Reading)           \
    X(tsc_Command, kw::Execute, Call<&S::Do_Stmt_Execute>, false, Check_Execute, Compile_Reading)             \
    X(tsc_Statement, kw::If, Call<&S::Do_Stmt_If>, false, Check_If, Compile_If)                               \
    X(tsc_Statement, kw::For, Call<&S::Do_Stmt_For>, false, Check_For, Compile_For)                           \
    X(tsc_Statement, kw::Next, Call<&S::Do_Stmt_Next>, false, Check_Next, Compile_Next)                       \
    X(tsc_Statement, kw::On, Call<&S::Do_Stmt_On>, false, Check_On, Compile_On)                               \
    X(tsc_Statement, kw::Goto, Call<&S::Do_Stmt_Goto>, false, Check_Goto, Compile_Goto)                       \
    X(tsc_Statement, kw::Gosub, Call<&S::Do_Stmt_Gosub>, false, Check_Gosub, Compile_Gosub)                   \
    X(tsc_Statement, kw::Return, Call<&S::Do_Stmt_Return>, false, Check_Nothing, Compile_Return)              \
    X(tsc_Statement, kw::Call, Call<&S::Do_Stmt_Call>, false, Check_Unsupported, Compile_Reading)             \
    X(tsc_Statement, kw::Rem, Call<&S::Do_Stmt_Rem>, false, Check_Rem, Compile_Rem)                           \
    X(tsc_Statement, kw::Let, Call_Let, false, Check_Let, Compile_Let)                                        \
    X(tsc_Statement, kw::Randomize, Call<&S::Do_Stmt_Randomize>, false, Check_Nothing, Compile_Reading)       \
    X(tsc_Statement, kw::Pause, Call<&S::Do_Stmt_Pause>, false, Check_Pause, Compile_Reading)                 \
    X(tsc_Statement, kw::Const, Call<&S::Do_Stmt_Const>, false, Check_Let, Compile_Reading)                   \
    X(tsc_FileIO, kw::Save, Call<&S::Do_Stmt_Save>, false, Check_FileName, Compile_Reading)                   \
    X(tsc_FileIO, kw::Load, Call<&S::Do_Stmt_Load>, false, Check_FileName, Compile_Reading)                   \
    X(tsc_FileIO, kw::SaveBin, Call<&S::Do_Stmt_SaveBin>, false, Check_FileName, Compile_Reading)             \
    X(tsc_FileIO, kw::LoadBin, Call<&S::Do_Stmt_LoadBin>, false, Check_FileName, Compile_Reading)             \
    X(tsc_FileIO, kw::Dir, Call<&S::Do_Stmt_Dir>, false, Check_Nothing, Compile_Reading)                      \
    X(tsc_FileIO, kw::FileDelete, Call<&S::Do_Stmt_FileDelete>, false, Check_FileName, Compile_Reading)       \
    X(tsc_FileIO, kw::FileCopy, Call_FileCopy, false, Check_FileNames, Compile_Reading)                       \
    X(tsc_FileIO, kw::FileMove, Call_FileMove, false, Check_FileNames, Compile_Reading)                       \
    X(tsc_Console, kw::Input, Call<&S::Do_Stmt_Input>, false, Check_Input, Compile_Reading)                   \
    X(tsc_Console, kw::Print, Call<&S::Do_Stmt_Print>, false, Check_Print, Compile_Print)                     \
    X(tsc_Console, kw::ScrClear, Call<&S::Do_Stmt_ScrClear>, false, Check_Nothing, Compile_Reading)           \
    X(tsc_Console, kw::ScrColor, Call<&S::Do_Stmt_ScrColor>, false, Check_ScrColor, Compile_Reading)          \
    X(tsc_Console, kw::ScrCurPos, Call<&S::Do_Stmt_ScrCurPos>, false, Check_ScrCurPos, Compile_Reading)       \
    X(tsc_Console, kw::ScrBChar, Call<&S::Do_Stmt_ScrBHVChar>, false, Check_Nothing, Compile_Reading)         \
    X(tsc_Console, kw::ScrVCHar, Call<&S::Do_Stmt_ScrBHVChar>, false, Check_Nothing, Compile_Reading)         \
    X(tsc_Console, kw::ScrHChar, Call<&S::Do_Stmt_ScrBHVChar>, false, Check_Nothing, Compile_Reading)

// Keyword groups are 1..5 and no group has 32 slots, so a [group][slot]
// array indexed straight from a token's two bytes finds a statement's entry
// in one step; tokens beyond it start no statement.
constexpr int kStatementGroups = 6;
constexpr int kStatementSlots = 32;

template <class Entry>
using tStatementIndex = std::array<std::array<Entry, kStatementSlots>, kStatementGroups>;

// A sink's entry for a keyword token; the empty entry for one beyond the
// index.
template <class Entry>
constexpr Entry StatementIndexEntry(const tStatementIndex<Entry>& index, uint8_t group, uint8_t slot) {
    if (group >= kStatementGroups || slot >= kStatementSlots) return Entry{};
    return index[group][slot];
}
