// tcProgram: the stored program, its numbered lines in ascending order in a
// doubly linked chain, with a current-line cursor, breakpoints, the listing
// and the binary program file. An index beside the chain finds a line by
// number without walking it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/shortstr.h"

class tStream;

struct tProgramLine {
    int32_t ProgramLineNr = 0;
    int32_t TextLen = 0;
    tTextScan TextScan;
    bool BreakPoint = false;
    tProgramLine* PrevProgramLine = nullptr;
    tProgramLine* NextProgramLine = nullptr;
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
    void GotoNext();
    void GotoProgramLine(int32_t ProgLineNr);
    void EraseCurProgramLine();
    // The executed form of the current line: its number, one blank, its text
    // (at most 255 bytes).
    void getCurProgramLineTextScan(tShortString& out) const;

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

    uint32_t fCount = 0;
    uint32_t fCurRow = 0;
    tProgramLine* fFirstProgramLine = nullptr;
    tProgramLine* fLastProgramLine = nullptr;
    tProgramLine fCurProgramLine;
    bool fEOP = true;
    // The stored line fCurProgramLine was copied from (null for none), and
    // gExecGeneration at that moment: while the generation is unchanged the
    // copy still equals the stored line, and the line's token cache holds.
    const tProgramLine* fCurStored = nullptr;
    uint32_t fCurGeneration = 0;

private:
    void InsertLine(std::unique_ptr<tProgramLine> aLine);
    void DeleteLine(tProgramLine* aLine);
    void SetCurProgramLine(const tProgramLine* aLine);

    // Every stored line by number; the index owns the lines, the chain
    // links them in order.
    std::unordered_map<int32_t, std::unique_ptr<tProgramLine>> fIndex;
    // A direct-mapped cache in front of the index for the jumps of a run
    // (GOTO, NEXT, RETURN): a slot holds the line found last for numbers
    // that share its low bits, and is emptied when that line is freed.
    static constexpr std::size_t kLineCacheSlots = 1024;
    mutable std::array<tProgramLine*, kLineCacheSlots> fLineCache{};
    static std::size_t LineCacheSlot(int32_t nr) { return static_cast<uint32_t>(nr) % kLineCacheSlots; }
};

extern tcProgram* gProgram;
