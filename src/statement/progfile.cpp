// Program and file commands: LIST, NEW, CLEARVAR, the text and binary
// program files (SAVE, LOAD, SAVEBIN, LOADBIN), DIR, FILEDELETE, FILECOPY
// and FILEMOVE. File names are string expressions made into full paths.
#include <algorithm>
#include <cassert>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "diagnostics/func.h"
#include "expression/parser.h"
#include "expression/scanner.h"
#include "expression/variable.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/signals.h"
#include "platform/system.h"
#include "program/program.h"
#include "statement/statement.h"
#include "statement/syntax.h"
#include "tokenizer/const.h"

namespace {

constexpr const char* kExtText = ".bas";
constexpr const char* kExtBinary = ".pkbb";
// A text program file may LOAD another one (or itself); this bounds the
// nesting so that a file loading itself cannot exhaust the native stack.
constexpr int kMaxLoadNesting = 16;

int gLoadNesting = 0;  // LOAD commands currently reading their file

// Takes the values a file-name command evaluated off the value stack:
// true when exactly `count` came back (otherwise the parser has reported).
bool TakeNames(int16_t before, int16_t count, std::string* names) {
    if (gTop != before + count || gParser->fAbandoned) {
        gTop = std::max<int16_t>(std::min(gTop, before), 0);
        return false;
    }
    for (int16_t i = 0; i < count; ++i) {
        const tStackValue& v = gStackValue[before + 1 + i];
        names[i] = v.Typ == tVT_String ? Conv_BStr80ToStr(v.BStr) : std::string();
    }
    gTop = before;
    return true;
}

// What a name given to a file command names.
enum class tNameKind {
    File,       // a file, perhaps still to be made
    Directory,  // a directory itself: last part empty, "." or ".."
    Refused,    // a link on the way is not to be followed
};

// The full path a name stands for: the file the system names for it, where
// a ".." after a symbolic link leads where the system takes it. When no "."
// stands anywhere in the name made absolute as written (".." taken off the
// part before it), `ext` is appended (empty `ext`: none), but never to the
// name of a directory itself, which keeps its trailing "/".
tNameKind FullFileName(const std::string& name, const char* ext, std::string& full) {
    std::string written = ExpandFileName(name);
    if (written.empty()) written = name;
    full = SystemFileName(name);
    if (full.empty()) {
        full = written;
        return tNameKind::Refused;
    }
    if (NamesDirectoryItself(name)) {
        if (name.back() == '/' && full != "/") full += '/';
        return tNameKind::Directory;
    }
    if (*ext && written.find('.') == std::string::npos) full += ext;
    return tNameKind::File;
}

// Reads one file-name expression and makes it a full path with the default
// extension. False (after the report) when there is no usable name.
bool GetFileName(const char* ext, std::string& full, tNameKind& kind) {
    std::string name;
    int16_t before = gTop;
    gParser->Parse_Expression();
    if (!TakeNames(before, 1, &name)) return false;
    if (name.empty()) {
        PrintError(err_NoFileName, "");
        return false;
    }
    kind = FullFileName(name, ext, full);
    return true;
}

// For a command that reads a file: true when the name is that of a file;
// otherwise reports why it is not: a directory that exists cannot be read,
// anything else named so is not found.
bool CheckReadable(tNameKind kind, const std::string& full) {
    if (kind == tNameKind::File) return true;
    if (kind == tNameKind::Directory && !IsDirectory(full))
        PrintError(err_FileNotFound, full);
    else
        PrintError(err_CannotReadFile, full);
    return false;
}

// Program files as DIR lists them: by extension, in any letter case.
bool IsProgramFile(const std::string& name) {
    std::string ext = LowerCase(ExtractFileExt(name));
    return ext == kExtText || ext == kExtBinary;
}

// Writes a trace line that is built only when the log is on.
void LogWithName(const char* text, const std::string& name) {
    if (LogOn()) PrintLog(text + name);
}

}  // namespace

// LIST, LIST n, LIST n-, LIST -m, LIST n-m.
void tcStatement::Do_Stmt_List() {
    PrintLog("do_Stmt_List");
    int32_t start = 1;
    int32_t end = fMaxListLineNr;
    struct tReadingList {
        static int32_t RangeNumber() { return gScanner->GetInt(); }
    } sink;
    if (ReadListRange(sink, *gScanner, start, end) && LogOn())
        PrintLog("get_ProgList-3:" + std::to_string(start) + "," + std::to_string(end));
    std::vector<std::string> listing;
    gProgram->List(listing, start, end);
    if (listing.empty()) {
        PrintWarning(wrn_NoPrgmPresent, "");
        return;
    }
    // Ctrl+C ends a long listing (and a run it is part of, after its line).
    for (const std::string& line : listing) {
        if (InterruptPending()) return;
        gScreen->Writeln(Trim(line));
    }
}

// NEW: empties the program and deletes every variable.
void tcStatement::Do_Stmt_New() {
    PrintLog("do_Stmt_New");
    gProgram->Clear();
    gProgram->MarkSaved();
    Do_Stmt_ClearVar();
}

// CLEARVAR: deletes all variables and constants and the GOSUB returns.
void tcStatement::Do_Stmt_ClearVar() {
    PrintLog("Do_Stmt_ClearVar");
    gVariableString->Clear();
    gVariableNumber->Clear();
    gVariableDate->Clear();
    fStackSub.Clear();
}

// SAVE file: writes the listing of every line numbered 1 or more.
void tcStatement::Do_Stmt_Save() {
    PrintLog("do_Stmt_Save");
    std::vector<std::string> listing;
    gProgram->List(listing, 1, std::numeric_limits<int32_t>::max());
    if (listing.empty()) {
        PrintError(err_NothingToWrite, "");
        return;
    }
    std::string name;
    tNameKind kind;
    if (!GetFileName(kExtText, name, kind)) return;
    if (kind != tNameKind::File || !SaveToFile(name, listing))
        PrintError(err_CannotWriteFile, name);
    else
        gProgram->MarkSaved();
}

// LOAD file: opens the file first, so that an unreadable file leaves the
// program as it was, then hands each line over as if it were typed. The
// lines are read one at a time: a file of any size takes no more memory
// than its longest line. A Ctrl+C stops the reading as a read fault would:
// the lines read so far stay.
void tcStatement::Do_Stmt_Load() {
    PrintLog("do_Stmt_Load: Start");
    std::string name;
    tNameKind kind;
    if (GetFileName(kExtText, name, kind)) {
        LogWithName("do_Stmt_Load: ", name);
        std::unique_ptr<tLineReader> reader;
        if (!CheckReadable(kind, name)) {
            // reported
        } else if (!FileExists(name)) {
            PrintError(err_FileNotFound, name);
        } else if (IsDirectory(name) || !(reader = tLineReader::Open(name))) {
            PrintError(err_CannotReadFile, name);
        } else if (gLoadNesting >= kMaxLoadNesting) {
            PrintError(err_InterpreterError, "LOAD nested deeper than " + std::to_string(kMaxLoadNesting));
        } else {
            Do_Stmt_New();
            // Counted down however the reading ends (memory running out in
            // a line it runs leaves it by an exception).
            struct tNesting {
                tNesting() { ++gLoadNesting; }
                ~tNesting() { --gLoadNesting; }
            } nesting;
            std::string_view line;  // the reader's bytes, until its next line
            bool stopped = false;
            // A line lost for want of memory (reported by the shell) ends the
            // load: the lines after it would run or be stored without it.
            const uint64_t shortages = MemoryShortages();
            while (!(stopped = InterruptPending()) && MemoryShortages() == shortages && reader->Next(line))
                if (!line.empty()) {
                    fLoadLineLength = reader->Length();
                    fAddPrgLine(this, line);
                }
            gProgram->MarkSaved();  // the program is the file's (as far as it was read)
            if (stopped || reader->Failed()) PrintError(err_CannotReadFile, name);
        }
    }
    PrintLog("do_Stmt_Load: End");
}

// SAVEBIN file: writes every stored line to a binary program file.
void tcStatement::Do_Stmt_SaveBin() {
    PrintLog("do_Stmt_SaveBin: Start");
    if (gProgram->fCount == 0) {
        PrintError(err_NothingToWrite, "");
        return;
    }
    std::string name;
    tNameKind kind;
    if (!GetFileName(kExtBinary, name, kind)) return;
    std::unique_ptr<TFileStream> stream = kind == tNameKind::File ? TFileStream::Create(name) : nullptr;
    bool written = stream && gProgram->SaveBin(*stream);
    if (stream && !stream->Close()) written = false;
    if (!written)
        PrintError(err_CannotWriteFile, name);
    else
        gProgram->MarkSaved();
}

// LOADBIN file: the program is emptied only once the header is accepted; a
// broken line record keeps the lines read before it.
void tcStatement::Do_Stmt_LoadBin() {
    PrintLog("do_Stmt_LoadBin: Start");
    std::string name;
    tNameKind kind;
    if (GetFileName(kExtBinary, name, kind)) {
        LogWithName("do_Stmt_Load: ", name);
        if (!CheckReadable(kind, name)) {
            // reported
        } else if (!FileExists(name)) {
            PrintError(err_FileNotFound, name);
        } else {
            std::unique_ptr<TFileStream> stream = IsDirectory(name) ? nullptr : TFileStream::OpenRead(name);
            uint32_t lines = 0;
            if (!stream || !gProgram->LoadBinHeader(*stream, lines)) {
                PrintError(err_CannotReadFile, name);
            } else {
                Do_Stmt_New();
                if (!gProgram->LoadBinLines(*stream, lines)) PrintError(err_CannotReadFile, name);
                gProgram->MarkSaved();
                if (fOnBinaryLine)
                    for (const tProgramLine* l = gProgram->fFirstProgramLine; l; l = l->NextProgramLine)
                        fOnBinaryLine(l->ProgramLineNr, l->TextScan.view());
            }
            if (stream) stream->Close();
        }
    }
    PrintLog("do_Stmt_LoadBin: End");
}

// DIR: the program files of the current directory, sorted by name.
void tcStatement::Do_Stmt_Dir() {
    PrintLog("do_Stmt_Dir: Start");
    std::string dir = GetCurrentDir();
    std::vector<std::string> names;
    if (!ListDirectory(dir, names)) {
        PrintError(err_CannotReadFile, dir);
    } else {
        std::erase_if(names, [](const std::string& n) { return !IsProgramFile(n); });
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            if (InterruptPending()) break;  // Ctrl+C ends a long list
            gScreen->Writeln(n);
        }
    }
    PrintLog("do_Stmt_Dir: End");
}

// FILEDELETE file: a file that exists but cannot be deleted is reported.
void tcStatement::Do_Stmt_FileDelete() {
    PrintLog("do_Stmt_FileDelete: Start");
    std::string name;
    tNameKind kind;
    if (GetFileName(kExtText, name, kind)) {
        LogWithName("do_Stmt_Delete: ", name);
        if (kind == tNameKind::Directory ? !IsDirectory(name) : (kind == tNameKind::File && !FileExists(name)))
            PrintError(err_FileNotFound, name);
        else if (kind != tNameKind::File)
            PrintError(err_CannotDelete, name);
        else if (!DeleteFile(name))
            PrintError(err_CannotDelete, name);
    }
    PrintLog("do_Stmt_Delete: End");
}

// FILECOPY source destination (ch 11) and FILEMOVE (ch 12): the two names
// stand side by side, separated by blanks only. A move renames where it can
// and otherwise copies and deletes.
void tcStatement::Do_Stmt_FileCopyMove(uint8_t ch) {
    PrintLog("do_Stmt_FileCopyMove: Start");
    std::string names[2];
    int16_t before = gTop;
    gParser->Parse_Expression();
    if (gTop == before + 1 && !gParser->fAbandoned) gParser->Parse_Expression();
    if (TakeNames(before, 2, names)) {
        if (names[0].empty() || names[1].empty()) {
            PrintError(err_NoFileName, "");
        } else {
            std::string from, to;
            const tNameKind fromKind = FullFileName(names[0], "", from);
            const bool files = FullFileName(names[1], "", to) == tNameKind::File && fromKind == tNameKind::File;
            if (LogOn()) PrintLog(from + " --> " + to);
            tMoveResult moved = tMoveResult::Moved;
            if (!files)
                moved = tMoveResult::NotCopied;
            else if (ch == kw::FileMove)
                moved = MoveFile(from, to);
            else if (!CopyFile(from, to))
                moved = tMoveResult::NotCopied;
            if (moved == tMoveResult::NotCopied)
                PrintError(err_CannotCopy, from);
            else if (moved == tMoveResult::NotDeleted)
                PrintError(err_CannotDelete, from);
        }
    }
    PrintLog("do_Stmt_CopyMove: End");
}
