// The program store: numbered lines in a doubly linked chain in ascending
// order, an index by number beside it, the current-line cursor that the run
// loop walks, breakpoints and the listing. The binary file is in binfile.cpp.
#include "program/program.h"

#include <cassert>
#include <charconv>

#include "diagnostics/func.h"
#include "expression/scanner.h"
#include "platform/signals.h"
#include "tokenizer/const.h"

tcProgram* gProgram = nullptr;

namespace {

// Trace line for a byte below 32 that decoding shows as an operator word.
void LogSystemByte(uint8_t b) { PrintLog("Systemfunktion:" + std::to_string(b)); }

}  // namespace

// An empty program without a current line.
tcProgram::tcProgram() { EraseCurProgramLine(); }

// Frees every line.
tcProgram::~tcProgram() { Clear(); }

// Frees every line; the program is empty and has no current line.
void tcProgram::Clear() {
    CheckNoProgramHold();
    if (!fEOP && Cur()->ProgramLineNr != 0) {
        fLostLineNr = Cur()->ProgramLineNr;
        fLostText = CurText();
    }
    fFirstProgramLine = nullptr;
    fLastProgramLine = nullptr;
    fIndex.clear();
    NextLineGeneration();
    ++fEdits;
    fAnyBreakPoint = false;
    fCount = 0;
    fCurRow = 0;
    EraseCurProgramLine();
    gTop = 1;
}

// Stores, replaces or deletes one line. A full program refuses only new
// lines, so that it can still be edited.
void tcProgram::SetLineScan(int32_t ProgLineNr, std::string_view ProgTextScan) {
    CheckNoProgramHold();
    if (LogOn())
        PrintLog("tcProgram.SetLineScan: " + std::to_string(ProgLineNr) + ", [" + std::string(ProgTextScan) + "]");
    if (ProgLineNr == 0) return;
    RaiseAttention();
    auto found = fIndex.find(ProgLineNr);
    if (ProgTextScan.empty()) {
        if (found == fIndex.end()) return;
        DeleteLine(found->second.get());
    } else if (found != fIndex.end()) {
        tProgramLine& line = *found->second;
        DetachCurrent(&line);
        line.TextScan.assign(ProgTextScan);
        line.TextLen = static_cast<uint16_t>(line.TextScan.size());
        line.Code.reset();
        line.CodeGeneration = 0;
        ++fEdits;
    } else {
        const uint32_t max = fMaxLines;
        if (fCount >= max) {
            if (LogOn())
                PrintLog("tcProgram.SetLineScan Count=: " + std::to_string(fCount) + ", " + std::to_string(max));
            PrintError(err_ProgramBufferFull, "");
            return;
        }
        auto line = std::make_unique<tProgramLine>();
        line->ProgramLineNr = ProgLineNr;
        line->TextScan.assign(ProgTextScan);
        line->TextLen = static_cast<uint16_t>(line->TextScan.size());
        InsertLine(std::move(line));
        ++fEdits;
    }
    if (LogOn()) PrintLog("Prganzahl:" + std::to_string(fCount));
}

// Links a new line into the chain before the first line with a larger
// number. Appending (the usual case when a file loads) needs no search.
void tcProgram::InsertLine(std::unique_ptr<tProgramLine> aLine) {
    CheckNoProgramHold();
    tProgramLine* line = aLine.get();
    // Indexed first: the index may run out of memory, and a line must not be
    // linked into the chain unless the store owns it.
    fIndex.emplace(line->ProgramLineNr, std::move(aLine));
    tProgramLine* next = nullptr;
    fCurRow = 0;
    if (fLastProgramLine && fLastProgramLine->ProgramLineNr < line->ProgramLineNr) {
        fCurRow = fCount;
    } else {
        for (next = fFirstProgramLine; next && next->ProgramLineNr < line->ProgramLineNr; next = next->NextProgramLine)
            ++fCurRow;
    }
    tProgramLine* prev = next ? next->PrevProgramLine : fLastProgramLine;
    line->PrevProgramLine = prev;
    line->NextProgramLine = next;
    (prev ? prev->NextProgramLine : fFirstProgramLine) = line;
    (next ? next->PrevProgramLine : fLastProgramLine) = line;
    ++fCount;
    assert(fCount == fIndex.size());
}

// Unlinks and frees a line. The cursor's copy keeps valid links: where it
// pointed at the freed line it now points past it.
void tcProgram::DeleteLine(tProgramLine* aLine) {
    CheckNoProgramHold();
    tProgramLine* prev = aLine->PrevProgramLine;
    tProgramLine* next = aLine->NextProgramLine;
    (prev ? prev->NextProgramLine : fFirstProgramLine) = next;
    (next ? next->PrevProgramLine : fLastProgramLine) = prev;
    DetachCurrent(aLine);
    // A stored current line's links were mended above; the copy's are here.
    if (fDetached.NextProgramLine == aLine) fDetached.NextProgramLine = next;
    if (fDetached.PrevProgramLine == aLine) fDetached.PrevProgramLine = prev;
    fIndex.erase(aLine->ProgramLineNr);
    --fCount;
    NextLineGeneration();
    ++fEdits;
    assert(fCount == fIndex.size());
}

// The stored line with this number, or null.
tProgramLine* tcProgram::GetLineFromProgLineNr(int32_t ProgLineNr) const {
    auto found = fIndex.find(ProgLineNr);
    return found == fIndex.end() ? nullptr : found->second.get();
}

// The current line's copy takes over the text of the stored line it shows.
void tcProgram::DetachCurrent(const tProgramLine* aLine) {
    if (fCurStored != aLine) return;
    fDetached.ProgramLineNr = aLine->ProgramLineNr;
    fDetached.TextLen = aLine->TextLen;
    fDetached.TextScan = aLine->TextScan;
    fDetached.BreakPoint = aLine->BreakPoint;
    fDetached.PrevProgramLine = aLine->PrevProgramLine;
    fDetached.NextProgramLine = aLine->NextProgramLine;
    fCurStored = nullptr;
}

// Sets or clears the breakpoint of a line; nothing when it does not exist.
void tcProgram::SetBreakPoint(int32_t ProgLineNr, bool Value) {
    tProgramLine* line = GetLineFromProgLineNr(ProgLineNr);
    if (!line) return;
    line->BreakPoint = Value;
    if (Value) {
        fAnyBreakPoint = true;
        RaiseAttention();
    }
}

// The numbers of all lines with a breakpoint, in program order.
void tcProgram::BeakPointList(std::vector<int32_t>& aBreakPointList) const {
    aBreakPointList.clear();
    for (const tProgramLine* line = fFirstProgramLine; line; line = line->NextProgramLine)
        if (line->BreakPoint) aBreakPointList.push_back(line->ProgramLineNr);
}

// The first line becomes the current line (none in an empty program).
void tcProgram::GotoFirst() { SetCurProgramLine(fFirstProgramLine); }


// The line with this number becomes the current line; fEOP tells the
// caller when there is none.
void tcProgram::GotoProgramLine(int32_t ProgLineNr) { SetCurProgramLine(GetLineFromProgLineNr(ProgLineNr)); }

// No current line: the copy is zero-filled and fEOP set.
void tcProgram::EraseCurProgramLine() {
    CheckNoProgramHold();
    fDetached = tProgramLine{};
    fCurStored = nullptr;
    fEOP = true;
    RaiseAttention();
}

// Fills `out` with the line number, a blank and the text, without touching
// the heap: this runs for every line the reading executor runs.
void tcProgram::getCurProgramLineTextScan(tExecText& out) const {
    WriteExecutedForm(Cur()->ProgramLineNr, CurText(), out);
}

// The listing of the lines numbered Start to End: number, blank, text.
void tcProgram::List(std::vector<std::string>& aString, int32_t StartProgramLineNr, int32_t EndProgLineNr) const {
    if (LogOn()) PrintLog("tcProgram.List: Prg-Count:" + std::to_string(fCount));
    aString.clear();
    for (const tProgramLine* line = fFirstProgramLine; line; line = line->NextProgramLine) {
        if (line->ProgramLineNr < StartProgramLineNr || line->ProgramLineNr > EndProgLineNr) continue;
        aString.push_back(std::to_string(line->ProgramLineNr) + " " + TextScan2Text(line->TextScan.view()));
    }
}

// The text of a tokenized line, as LIST shows it.
std::string tcProgram::TextScan2Text(std::string_view TextScan) const {
    PrintLog("tcProgram.TextScan2Text");
    return DecodeTextScan(TextScan, LogOn() ? LogSystemByte : nullptr);
}

// Each byte in decimal followed by a blank, for trace lines.
std::string tcProgram::TextScan2HexCode(std::string_view TextScan) const { return TextScanDump(TextScan); }
