// Script runs (pelko --script FILE): the shell loads the file, runs it from
// its first line and hands the process its exit status. The interactive
// frame (banner, prompt, "* Done *", "* Goodbye *") is never shown.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "diagnostics/func.h"
#include "expression/scanner.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "program/program.h"
#include "shell/pelko.h"
#include "statement/statement.h"
#include "tokenizer/textscanner.h"

namespace {

// The exit status when the script cannot be loaded at all.
constexpr int kStatusUnloadable = 2;
// The exit status after a run in which an error was reported.
constexpr int kStatusError = 1;

}  // namespace

// The exit status: what BYE set, else 1 when an error was reported while
// the script loaded or ran, else 0.
int tcPelko::RunScript() {
    std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
    if (LogOn()) PrintLog("RunScript: " + fScriptFile);
    ClearLastError();
    if (!LoadScript()) return kStatusUnloadable;
    fTextScanner->SetText("Run");
    gScanner->SetPrgm(fTextScanner->fProgTextScan.view());
    Execute_String();
    if (GetExitCode() != 0) return GetExitCode();
    return gLastError.ErrorCode != no_Error ? kStatusError : 0;
}

// False (after the report) when the file cannot be loaded. A name ending in
// ".pkbb" is read as a binary program file, any other as text.
bool tcPelko::LoadScript() {
    if (fScriptFile.empty()) {
        PrintError(err_NoFileName, "");
        return false;
    }
    if (!FileExists(fScriptFile)) {
        PrintError(err_FileNotFound, fScriptFile);
        return false;
    }
    if (LowerCase(ExtractFileExt(fScriptFile)) == ".pkbb") return LoadScriptBinary();
    return LoadScriptText();
}

// Each line is handed over as LOAD hands it (numbered lines are stored,
// others executed), except a first line beginning with "#!": that one
// names the interpreter for the system when the file is run directly.
bool tcPelko::LoadScriptText() {
    std::unique_ptr<tLineReader> reader = IsDirectory(fScriptFile) ? nullptr : tLineReader::Open(fScriptFile);
    if (!reader) {
        PrintError(err_CannotReadFile, fScriptFile);
        return false;
    }
    std::string line;
    for (bool first = true; reader->Next(line); first = false) {
        if (first && line.starts_with("#!")) continue;
        if (!line.empty()) EvExecLineText(this, line);
    }
    if (reader->Failed()) {
        PrintError(err_CannotReadFile, fScriptFile);
        return false;
    }
    return true;
}

// Reading the lines writes an empty row (LOADBIN shows it); the script's
// output is only its own, so the console is silent meanwhile.
bool tcPelko::LoadScriptBinary() {
    std::unique_ptr<TFileStream> stream = IsDirectory(fScriptFile) ? nullptr : TFileStream::OpenRead(fScriptFile);
    uint32_t lines = 0;
    bool loaded = stream && gProgram->LoadBinHeader(*stream, lines);
    if (loaded) {
        const tCrtMode mode = gScreen->fTextMode;
        gScreen->fTextMode = tCrtMode_Silent;
        loaded = gProgram->LoadBinLines(*stream, lines);
        gScreen->fTextMode = mode;
    }
    if (stream) stream->Close();
    if (!loaded) PrintError(err_CannotReadFile, fScriptFile);
    return loaded;
}
