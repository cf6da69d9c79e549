// tcProgram: the stored program, its numbered lines in ascending order in a
// doubly linked chain, with a current-line cursor, breakpoints, the listing
// and the binary program file. An index beside the chain finds a line by
// number without walking it.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shortstr.h"

class tStream;

// Lines a program may hold unless its owner says otherwise.
constexpr uint32_t kDefaultMaxProgramLines = 10000;

// What the store keeps of a line's compiled form: built by the compiler the
// first time the line runs, dropped whenever its text changes or the line
// is freed. Only its owner's pointer is ever copied: the form points into
// itself.
struct tLineCodeBase {
    tLineCodeBase() = default;
    tLineCodeBase(const tLineCodeBase&) = delete;
    tLineCodeBase& operator=(const tLineCodeBase&) = delete;
    virtual ~tLineCodeBase() = default;
    // One form that every line of the same plain kind shares (a remark),
    // kept for the whole session: a line that drops it frees nothing.
    bool Shared = false;
};
struct tLineCodeRelease {
    void operator()(tLineCodeBase* code) const {
        if (!code->Shared) delete code;
    }
};
using tLineCodePtr = std::unique_ptr<tLineCodeBase, tLineCodeRelease>;

// The small fields first: they share the 8 bytes before the text, so that
// a line takes no more than its text, links and compiled form need.
struct tProgramLine {
    int32_t ProgramLineNr = 0;
    uint16_t TextLen = 0;  // at most 255
    bool BreakPoint = false;
    tTextScan TextScan;
    tProgramLine* PrevProgramLine = nullptr;
    tProgramLine* NextProgramLine = nullptr;
    tLineCodePtr Code;
    // The variable stores' generation its compiled form's variables were
    // resolved for; 0 while it has none. One comparison before the line
    // runs then says whether the form is there and still resolved.
    uint64_t CodeGeneration = 0;
};

class tcProgram {
public:
    tcProgram();
    ~tcProgram();
    tcProgram(const tcProgram&) = delete;
    tcProgram& operator=(const tcProgram&) = delete;

    // Frees every line, erases the current line and sets gTop to 1.
    void Clear();
    // Stores (non-empty text), replaces or deletes (empty text) a line.
    void SetLineScan(int32_t ProgLineNr, std::string_view ProgTextScan);
    tProgramLine* GetLineFromProgLineNr(int32_t ProgLineNr) const;
    void SetBreakPoint(int32_t ProgLineNr, bool Value);
    void BeakPointList(std::vector<int32_t>& aBreakPointList) const;

    void GotoFirst();
    // Follows the current line's successor link: the stored line's, or
    // while that was changed as it ran, the link fDetached kept of it.
    void GotoNext() { SetCurProgramLine(Cur()->NextProgramLine); }
    void GotoProgramLine(int32_t ProgLineNr);
    // The stored line aLine (found earlier) becomes the current line.
    void GotoLine(tProgramLine* aLine) { SetCurProgramLine(aLine); }
    // The same to a line known to be stored (never null), from a stored
    // current line that nothing has changed since it became current (the
    // run loop after a compiled line that touched no line): the end of the
    // program and the lost line are clear already.
    void JumpStored(tProgramLine* aLine) {
        assert(fCurStored && !fEOP && fLostLineNr == 0 && aLine);
        fCurStored = aLine;
    }
    void EraseCurProgramLine();
    // The text of the current line: the stored line's while it is
    // unchanged, else the copy taken just before it changed or was freed.
    std::string_view CurText() const {
        return Cur()->TextScan.view();
    }
    // The line an error report names: the current line, or, when the
    // program was cleared under it (LOAD or NEW in a running line), the
    // line that was current then.
    int32_t ReportLineNr() const { return fEOP && fLostLineNr ? fLostLineNr : Cur()->ProgramLineNr; }
    std::string_view ReportText() const { return fEOP && fLostLineNr ? fLostText.view() : CurText(); }
    // The executed form of the current line: its number, one blank, its text.
    void getCurProgramLineTextScan(tExecText& out) const;

    void List(std::vector<std::string>& aString, int32_t StartProgramLineNr, int32_t EndProgLineNr) const;
    std::string TextScan2Text(std::string_view TextScan) const;
    std::string TextScan2HexCode(std::string_view TextScan) const;

    // The binary program file. SaveBin writes the whole program from the
    // stream's position and returns false when a write came back short.
    bool SaveBin(tStream& iStream) const;
    // Reads a whole file (header, then its lines) without emptying the
    // program first; true when everything was read and accepted.
    bool LoadBin(tStream& iStream);
    // The two halves of LoadBin, so that LOADBIN can empty the program only
    // once the header is accepted. The header gives the number of lines.
    bool LoadBinHeader(tStream& iStream, uint32_t& aLines);
    bool LoadBinLines(tStream& iStream, uint32_t aLines);

    // Lines the program may hold; its owner sets it from the settings.
    uint32_t fMaxLines = kDefaultMaxProgramLines;
    uint32_t fCount = 0;
    uint32_t fCurRow = 0;
    tProgramLine* fFirstProgramLine = nullptr;
    tProgramLine* fLastProgramLine = nullptr;
    // The current line: the stored line itself (fCurStored), or, while that
    // is null, fDetached, which holds the stored line's number, breakpoint,
    // links and text once that line was changed or freed while it was
    // current, and is all zeros without a current line (fEOP). Moving the
    // cursor is then one store.
    const tProgramLine* Cur() const { return fCurStored ? fCurStored : &fDetached; }
    bool fEOP = true;
    tProgramLine* fCurStored = nullptr;
    // Set by the first breakpoint, cleared when the lines are cleared: until
    // then the run loop looks at each line's breakpoint.
    bool fAnyBreakPoint = false;
    // Counts every change of the lines (stored, replaced, deleted, all
    // cleared); breakpoints are not changes. A resume point holds while it
    // is unchanged.
    uint64_t fEdits = 0;
    // The change count when the program was last emptied, loaded or saved.
    uint64_t fSavedEdits = 0;
    void MarkSaved() { fSavedEdits = fEdits; }
    // Lines exist that were changed since (the interpreter warns before it ends).
    bool Unsaved() const { return fFirstProgramLine != nullptr && fEdits != fSavedEdits; }
    // Changes whenever a line is freed: a line pointer found while it had
    // one value is still a stored line as long as it keeps it. 64 bits, so
    // that it never comes round to a value a stale reference still holds.
    // One count for every store (there is one but in tests): a jump then
    // checks its target with one read.
    static inline uint64_t sLineGeneration = 1;
    // The current line as it was when Clear freed it (number 0 for none).
    int32_t fLostLineNr = 0;
    tTextScan fLostText;

private:
    void InsertLine(int32_t ProgLineNr, std::string_view ProgTextScan);
    void DeleteLine(tProgramLine* aLine);
    // Makes the line the current line, or erases it for none. Inline: the
    // run loop moves the cursor for every line.
    void SetCurProgramLine(tProgramLine* aLine) {
        fEOP = false;
        if (!aLine) return EraseCurProgramLine();
        fLostLineNr = 0;
        fCurStored = aLine;
    }

    // Copies the current line into fDetached before the stored line changes
    // or is freed.
    void DetachCurrent(const tProgramLine* aLine);

    tProgramLine fDetached;
    void NextLineGeneration() { ++sLineGeneration; }

    // The lines live in blocks that the store allocates (16, 32, 64, then
    // kMaxBlockLines at a time), so that storing a line is no heap
    // allocation of its own; a freed line waits in fFreeLines, linked
    // through NextProgramLine, for the next line stored. Clear frees the
    // blocks.
    static constexpr std::size_t kFirstBlockLines = 16;
    static constexpr std::size_t kMaxBlockLines = 128;
    static std::size_t BlockLines(std::size_t block) {
        return block < 3 ? kFirstBlockLines << block : kMaxBlockLines;
    }
    tProgramLine* NewLine();
    void FreeLine(tProgramLine* aLine);
    std::vector<std::unique_ptr<tProgramLine[]>> fBlocks;
    std::size_t fBlockSize = 0;  // lines in the last block
    std::size_t fBlockUsed = 0;  // of them handed out
    tProgramLine* fFreeLines = nullptr;

    // Every stored line by number: an open-addressing table (linear probes,
    // a power of two of slots, at most three quarters in use), since the
    // reading executor looks a line up for every jump.
    struct tIndexSlot {
        int32_t Nr = 0;
        tProgramLine* Line = nullptr;  // null: an empty slot
    };
    // The slot a number's probe starts at: the top bits of a 32-bit
    // multiplicative hash (widened first, so that an empty table's shift
    // of 32 is defined too).
    std::size_t IndexHome(int32_t ProgLineNr) const {
        const uint32_t hash = static_cast<uint32_t>(ProgLineNr) * 0x9E3779B1u;
        return static_cast<std::size_t>(uint64_t{hash} >> fIndexShift);
    }
    // Grows the table when one more line would fill it past three quarters.
    void ReserveIndex();
    std::vector<tIndexSlot> fIndex;
    unsigned fIndexShift = 32;  // 32 less the table's bits
};

extern tcProgram* gProgram;

// Nothing changes the program while a statement yields (writes to the
// screen, waits for a key or sleeps): the program changes between lines
// (the command channel, typed lines) or by a statement's own step (LOAD,
// NEW, DELETE), after which the statement reads nothing of its line, while
// a statement that yields reads its compiled form and text again after
// that. A hold marks such a wait; every change checks that none is held,
// in debug and sanitizer builds.
#ifndef NDEBUG
inline int gProgramHolds = 0;
struct tProgramHold {
    tProgramHold() { ++gProgramHolds; }
    ~tProgramHold() { --gProgramHolds; }
    tProgramHold(const tProgramHold&) = delete;
    tProgramHold& operator=(const tProgramHold&) = delete;
};
inline void CheckNoProgramHold() {
    assert(gProgramHolds == 0 && "the program changed while a statement yields");
}
#else
struct tProgramHold {
    ~tProgramHold() {}  // not trivial: a hold is a named scope, never unused
};
inline void CheckNoProgramHold() {}
#endif

// A line number of compiled code or of an open loop or GOSUB, resolved to
// its stored line: good while the store's line generation is unchanged. A
// number without a line holds no generation, so that one comparison says
// whether the line is known.
struct tLineRef {
    tProgramLine* Line = nullptr;
    uint64_t Generation = 0;

    // A line found now (null: none).
    static tLineRef Found(tProgramLine* line) { return {line, line ? tcProgram::sLineGeneration : 0}; }
    // True while Line is the stored line it was found as (never null then).
    bool Known() const { return Generation == tcProgram::sLineGeneration; }
    // The stored line numbered nr, or null; looked up only when lines were
    // freed since it was last found, or when there was none.
    [[gnu::always_inline]] tProgramLine* Resolve(int32_t nr) {
        if (!Known()) [[unlikely]]
            return Lookup(nr);
        return Line;
    }
    [[gnu::noinline]] tProgramLine* Lookup(int32_t nr) {
        *this = Found(gProgram->GetLineFromProgLineNr(nr));
        return Line;
    }
};
// Line generations only grow, in 64 bits: they never come round to a value
// that a stale reference still holds.
static_assert(sizeof(tLineRef::Generation) == 8 && sizeof(tcProgram::sLineGeneration) == 8);
