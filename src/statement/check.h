// The checker: reads a stored line as a run reads it (the same readers, with
// a sink that evaluates nothing) and says where the line will not do what it
// seems to say. Findings are advice: nothing here changes a line or a run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One finding: where it starts (1-based byte position in the line's
// TextScan; one past the end for the end of the line) and what to know.
struct tFinding {
    uint32_t Pos = 1;
    std::string Sentence;
    bool RestNeverRuns = false;  // from Pos on the line is never read: cutting it there changes nothing
};

// Tells whether a line number is stored; empty: jumps are not checked.
using tLineExists = std::function<bool(int32_t)>;

// The findings of one tokenized line (without its number), in the order
// of their positions.
std::vector<tFinding> CheckLine(std::string_view textScan, const tLineExists& exists = {});

// The finding of a line that was cut when it was read (over 255 characters,
// or a tokenized form over 255 bytes).
std::string CutSentence(std::size_t length);

// The column (1-based) of a finding in the listing LIST shows for line nr.
uint32_t ListingColumn(int32_t nr, std::string_view textScan, uint32_t pos);

class tcChecker;
// The checking reader of one statement, after its keyword: each row of the
// dispatch table names the one for its statement.
using tCheckReader = void (*)(tcChecker&);
void Check_Nothing(tcChecker& c);
void Check_RunLine(tcChecker& c);
void Check_List(tcChecker& c);
void Check_LineNumber(tcChecker& c);
void Check_Bye(tcChecker& c);
void Check_Unsupported(tcChecker& c);
void Check_Execute(tcChecker& c);
void Check_If(tcChecker& c);
void Check_For(tcChecker& c);
void Check_Next(tcChecker& c);
void Check_On(tcChecker& c);
void Check_Goto(tcChecker& c);
void Check_Gosub(tcChecker& c);
void Check_Rem(tcChecker& c);
void Check_Let(tcChecker& c);
void Check_Pause(tcChecker& c);
void Check_FileName(tcChecker& c);
void Check_FileNames(tcChecker& c);
void Check_Input(tcChecker& c);
void Check_Print(tcChecker& c);
void Check_ScrColor(tcChecker& c);
void Check_ScrCurPos(tcChecker& c);
