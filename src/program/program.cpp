// The program store: numbered lines in a doubly linked chain in ascending
// order, an index by number beside it, the current-line cursor that the run
// loop walks, breakpoints and the listing. The binary file is in binfile.cpp.
#include "program/program.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstddef>

#include "diagnostics/func.h"
#include "expression/scanner.h"
#include "platform/signals.h"
#include "tokenizer/const.h"

tcProgram* gProgram = nullptr;

namespace {

// A freed line stays in its block until it is reused: in builds with the
// address checker it is marked unusable meanwhile (all but its link in the
// free list), so that a stale pointer to it is still caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELKO_POISON_LINES 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PELKO_POISON_LINES 1
#endif
#ifdef PELKO_POISON_LINES
}  // namespace
#include <sanitizer/asan_interface.h>
namespace {
void PoisonLine(tProgramLine* line) {
    char* const start = reinterpret_cast<char*>(line);
    char* const link = reinterpret_cast<char*>(&line->NextProgramLine);
    char* const after = link + sizeof(line->NextProgramLine);
    ASAN_POISON_MEMORY_REGION(start, static_cast<std::size_t>(link - start));
    ASAN_POISON_MEMORY_REGION(after, sizeof(tProgramLine) - static_cast<std::size_t>(after - start));
}
void UnpoisonLines(tProgramLine* lines, std::size_t n) { ASAN_UNPOISON_MEMORY_REGION(lines, n * sizeof(tProgramLine)); }
#else
void PoisonLine(tProgramLine*) {}
void UnpoisonLines(tProgramLine*, std::size_t) {}
#endif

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
    std::vector<tIndexSlot>().swap(fIndex);  // the memory too, not only the lines
    fIndexShift = 32;
    fFreeLines = nullptr;
    for (std::size_t i = 0; i < fBlocks.size(); ++i) UnpoisonLines(fBlocks[i].get(), BlockLines(i));
    std::vector<std::unique_ptr<tProgramLine[]>>().swap(fBlocks);
    fBlockSize = fBlockUsed = 0;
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
    tProgramLine* found = GetLineFromProgLineNr(ProgLineNr);
    if (ProgTextScan.empty()) {
        if (!found) return;
        DeleteLine(found);
    } else if (found) {
        tProgramLine& line = *found;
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
        InsertLine(ProgLineNr, ProgTextScan);
        ++fEdits;
    }
    if (LogOn()) PrintLog("Prganzahl:" + std::to_string(fCount));
}

// Stores a new line: indexes it and links it into the chain before the
// first line with a larger number. Appending (the usual case when a file
// loads) needs no search.
void tcProgram::InsertLine(int32_t ProgLineNr, std::string_view ProgTextScan) {
    CheckNoProgramHold();
    // What may run out of memory comes first, so that running out changes
    // nothing: a line is never linked into the chain unless it is indexed.
    ReserveIndex();
    tProgramLine* line = NewLine();
    line->ProgramLineNr = ProgLineNr;
    line->TextScan.assign(ProgTextScan);
    line->TextLen = static_cast<uint16_t>(line->TextScan.size());
    std::size_t slot = IndexHome(ProgLineNr);
    while (fIndex[slot].Line) slot = (slot + 1) & (fIndex.size() - 1);
    fIndex[slot] = {ProgLineNr, line};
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
    // Out of the index: the slots after it that would no longer be found
    // past the gap move back into it (linear probing without tombstones).
    const std::size_t mask = fIndex.size() - 1;
    std::size_t gap = IndexHome(aLine->ProgramLineNr);
    while (fIndex[gap].Line != aLine) gap = (gap + 1) & mask;
    for (std::size_t i = (gap + 1) & mask; fIndex[i].Line; i = (i + 1) & mask) {
        const std::size_t home = IndexHome(fIndex[i].Nr);
        // The slot stays unless its home lies cyclically in (gap, i].
        const bool stays = gap < i ? (home > gap && home <= i) : (home > gap || home <= i);
        if (stays) continue;
        fIndex[gap] = fIndex[i];
        gap = i;
    }
    fIndex[gap] = {};
    FreeLine(aLine);
    --fCount;
    NextLineGeneration();
    ++fEdits;
}

// The stored line with this number, or null.
tProgramLine* tcProgram::GetLineFromProgLineNr(int32_t ProgLineNr) const {
    if (fIndex.empty()) return nullptr;
    const std::size_t mask = fIndex.size() - 1;
    for (std::size_t i = IndexHome(ProgLineNr); fIndex[i].Line; i = (i + 1) & mask)
        if (fIndex[i].Nr == ProgLineNr) return fIndex[i].Line;
    return nullptr;
}

void tcProgram::ReserveIndex() {
    if ((fCount + 1) * 4 <= fIndex.size() * 3) return;
    const unsigned bits = fIndex.empty() ? 4 : 33 - fIndexShift;
    std::vector<tIndexSlot> grown(std::size_t{1} << bits);  // may throw: nothing changed yet
    fIndex.swap(grown);
    fIndexShift = 32 - bits;
    const std::size_t mask = fIndex.size() - 1;
    for (const tIndexSlot& old : grown) {
        if (!old.Line) continue;
        std::size_t i = IndexHome(old.Nr);
        while (fIndex[i].Line) i = (i + 1) & mask;
        fIndex[i] = old;
    }
}

// A line for InsertLine to fill: a freed one, or the next of the last
// block, or the first of a new block twice the size of the last one.
tProgramLine* tcProgram::NewLine() {
    if (tProgramLine* line = fFreeLines) {
        UnpoisonLines(line, 1);
        fFreeLines = line->NextProgramLine;
        line->NextProgramLine = nullptr;
        return line;
    }
    if (fBlockUsed == fBlockSize) {
        const std::size_t size = BlockLines(fBlocks.size());
        fBlocks.reserve(fBlocks.size() + 1);  // may throw, as may the block: nothing changed yet
        // Not value-initialised (make_unique would zero every line's 255
        // text bytes first): the bytes behind a text's length are never read.
        fBlocks.push_back(std::unique_ptr<tProgramLine[]>(new tProgramLine[size]));
        fBlockSize = size;
        fBlockUsed = 0;
    }
    return &fBlocks.back()[fBlockUsed++];
}

// Gives a line that left the chain and the index back for reuse, as a new
// line would be: no compiled form, no breakpoint.
void tcProgram::FreeLine(tProgramLine* aLine) {
    aLine->Code.reset();
    aLine->CodeGeneration = 0;
    aLine->BreakPoint = false;
    aLine->PrevProgramLine = nullptr;
    aLine->NextProgramLine = fFreeLines;
    fFreeLines = aLine;
    PoisonLine(aLine);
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
