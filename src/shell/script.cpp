// Script runs (pelko --script FILE): the shell loads the file, runs it from
// its first line and hands the process its exit status. The interactive
// frame (banner, prompt, "* Done *", "* Goodbye *") is never shown.
#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/func.h"
#include "expression/scanner.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/source_text.h"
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
// A script's text is read whole before it is used; this bounds what an
// endless generator on the other end of a pipe can make us hold. (Programs
// are far smaller: a line holds at most 255 bytes.)
constexpr std::size_t kMaxScriptBytes = 16u << 20;
constexpr const char* kTooLargeText = "more than 16 MiB";

// Where the script's program lines came from, so that a report can name the
// file line ("prog.bas:12: Bad value") an editor jumps to.
class tScriptSource {
public:
    explicit tScriptSource(std::string name) : fName(std::move(name)) {}

    // The file line being loaded now (0 once the load is over).
    void SetLoadingLine(int fileLine) { fLoadingLine = fileLine; }
    // Program line `nr` was stored from the current file line with this
    // text. Kept in file order, the texts side by side in one string: no
    // allocation of its own for each line of a long script.
    void NoteStored(int32_t nr, std::string_view textScan) {
        fNotes.push_back({nr, fLoadingLine, fTexts.size(), textScan.size()});
        fTexts.append(textScan);
        fSorted = false;
    }

    // "FILE:N" for the file line that holds the program line that ran (a
    // line the run changed, or one that came from elsewhere, gives only
    // "FILE"); for a line outside a run, the file line being loaded.
    std::string Place(int32_t nr, std::string_view textScan) const {
        if (nr == 0) return fLoadingLine > 0 ? AtLine(fLoadingLine) : fName;
        const tNote* note = Last(nr);
        if (!note || std::string_view(fTexts).substr(note->Offset, note->Size) != textScan) return fName;
        return AtLine(note->FileLine);
    }

private:
    struct tNote {
        int32_t Nr;
        int FileLine;
        std::size_t Offset, Size;  // of its text in fTexts
    };
    std::string AtLine(int fileLine) const { return fName + ":" + std::to_string(fileLine); }
    // The latest note of line nr (a later file line replaces an earlier
    // one of the same number), or null. The notes are sorted by number
    // (stably: file order within a number) when the first report asks.
    const tNote* Last(int32_t nr) const {
        if (!fSorted) {
            std::stable_sort(fNotes.begin(), fNotes.end(), [](const tNote& a, const tNote& b) { return a.Nr < b.Nr; });
            fSorted = true;
        }
        auto after = std::upper_bound(fNotes.begin(), fNotes.end(), nr,
                                      [](int32_t n, const tNote& note) { return n < note.Nr; });
        return after != fNotes.begin() && std::prev(after)->Nr == nr ? &*std::prev(after) : nullptr;
    }

    std::string fName;
    int fLoadingLine = 0;
    mutable std::vector<tNote> fNotes;
    mutable bool fSorted = true;
    std::string fTexts;
};

}  // namespace

// The exit status: what BYE set, else 1 when an error was reported while
// the script loaded or ran, else 0.
int tcPelko::RunScript() {
    std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
    if (LogOn()) PrintLog("RunScript: " + fScriptFile);
    ClearLastError();
    // A load that ran out of memory lost a line, so nothing of the file runs
    // (not even the lines after the lost one that run while it loads).
    const uint64_t shortages = MemoryShortages();
    bool loaded = false;
    try {
        loaded = LoadScript();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
    }
    if (!loaded || MemoryShortages() != shortages) return kStatusUnloadable;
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
    if (LowerCase(ExtractFileExt(fScriptFile)) != ".pkbb") return LoadScriptText();
    if (!FileExists(fScriptFile)) {
        PrintError(err_FileNotFound, fScriptFile);
        return false;
    }
    return LoadScriptBinary();
}

// The source is read whole before any of it is used (it may be a pipe, read
// only once, and a load that fails runs nothing). Each line is then handed
// over as LOAD hands it (numbered lines are stored, others executed), except
// a first line beginning with "#!": that one names the interpreter for the
// system when the file is run directly.
bool tcPelko::LoadScriptText() {
    std::string text;
    if (!ReadScript(text)) return false;
    auto source = std::make_shared<tScriptSource>(fScriptFile == kStdInName ? "<stdin>" : fScriptFile);
    SetReportPlace([source](int32_t nr, std::string_view textScan) { return source->Place(nr, textScan); });
    const std::vector<std::string_view> lines = SplitSourceLineViews(text);  // views into text
    const uint64_t shortages = MemoryShortages();
    for (std::size_t i = 0; i < lines.size() && MemoryShortages() == shortages; ++i) {
        const std::string_view line = lines[i];
        if ((i == 0 && line.starts_with("#!")) || line.empty()) continue;
        source->SetLoadingLine(static_cast<int>(i + 1));
        EvExecLineText(this, line);
        if (!gError && fTextScanner->fProgLineNr > 0)
            source->NoteStored(fTextScanner->fProgLineNr, fTextScanner->fProgTextScan.view());
    }
    source->SetLoadingLine(0);
    return MemoryShortages() == shortages;
}

// Reads the script's text, or reports why it cannot. Standard input ("-")
// holds the program, so INPUT and key$ then read the end of input; typed at
// a terminal, the program ends with Ctrl+D, which needs the terminal's own
// line mode.
bool tcPelko::ReadScript(std::string& text) {
    const bool fromStdIn = fScriptFile == kStdInName;
    if (fromStdIn && gScreen->IsTerminal()) gScreen->SuspendTerminal();
    tSourceRead read = ReadSourceText(fScriptFile, kMaxScriptBytes, text);
    if (fromStdIn && gScreen->IsTerminal()) gScreen->ResumeTerminal();
    if (fromStdIn) gScreen->EndInput();
    switch (read) {
        case tSourceRead::sr_Read: return true;
        case tSourceRead::sr_NotFound: PrintError(err_FileNotFound, fScriptFile); break;
        case tSourceRead::sr_Unreadable: PrintError(err_CannotReadFile, fScriptFile); break;
        case tSourceRead::sr_TooLarge: PrintError(err_CannotReadFile, fScriptFile + ": " + kTooLargeText); break;
    }
    return false;
}

// Reading the lines writes an empty row (LOADBIN shows it); the script's
// output is only its own, so the console is silent meanwhile.
bool tcPelko::LoadScriptBinary() {
    std::unique_ptr<TFileStream> stream = IsDirectory(fScriptFile) ? nullptr : TFileStream::OpenRead(fScriptFile);
    uint32_t lines = 0;
    // A binary file has no lines of text to point at.
    if (stream) SetReportPlace([name = fScriptFile](int32_t, std::string_view) { return name; });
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
