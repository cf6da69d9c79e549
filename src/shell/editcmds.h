// The shell's editing commands RENUM, DELETE, AUTO and EDIT, and offering a
// stored line for editing at the prompt. They take over only lines that
// would otherwise be an error: a line typed at the prompt or sent through
// the channel that is the word alone or followed by a blank and arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Where a line came from: only these two may hold an editing command.
enum tEditSource : uint8_t { es_Prompt, es_Channel };

// RENUM's work on the stored program, apart from the prompt: renumbers the
// lines from `oldStart` on from `newStart` in steps of `step` and makes every
// line-number reference follow. Reports a refusal (nothing changed) or the
// warnings for references to missing lines; false when refused.
bool RenumberProgram(int32_t newStart, int32_t oldStart, int32_t step);

// The line-number references of a TextScan (GOTO, GOSUB, the lists of ON,
// RUN n, BREAK n, UNBREAK n and the endpoints of LIST ranges): where the
// digits stand, their value and whether they are a LIST endpoint.
struct tLineReference {
    std::size_t Pos = 0;
    std::size_t Len = 0;
    int32_t Nr = 0;
    bool ListEndpoint = false;
};
std::vector<tLineReference> LineReferences(std::string_view ts);

class tcEditCommands {
public:
    tcEditCommands() = default;

    // Carries out `line` when it is one of the commands; false (and nothing
    // done) for every other line. Called with the interpreter lock held.
    bool TakeOver(std::string_view line, tEditSource source);

    // Before the prompt reads a line: AUTO's number or an offered line goes
    // into the field (at a terminal). Returns what the prompt shows before
    // the line read, which the line is appended to (AUTO's number in
    // transcript mode), else the empty text.
    std::string BeforePrompt();
    // After the prompt returned `text`: true when the line is done with and
    // must not be handed on: AUTO ended by an empty field or one holding only
    // its number, or the unchanged listing of an offered line came back
    // (which is not an edit). `text` may have gained AUTO's number.
    bool AfterPrompt(std::string& text);

    // Tab on a line number: the stored line's listing when it exists (it is
    // then the offered line); false without the line, or while the
    // interpreter is busy elsewhere (the channel).
    bool OfferListing(int64_t nr, std::string& listing);

private:
    void Renum(std::string_view args);
    void Delete(std::string_view args);
    void Auto(std::string_view args, tEditSource source);
    void Edit(std::string_view args, tEditSource source);
    // The listing of line nr for the field; false (after the report) when
    // the listing cannot show all of the line.
    bool ListingForField(int32_t nr, std::string& listing);

    bool fAuto = false;
    int32_t fAutoNext = 0;  // 0 once the numbers passed the last line number
    int32_t fAutoStep = 0;
    // AUTO at a terminal ended past the last line number: the next prompt
    // reports it.
    bool fAutoPastEndReport = false;
    // The line most recently put into the field and its listing then.
    int32_t fOfferedNr = 0;
    std::string fOffered;
    // Set by EDIT: the next prompt starts with the offered line.
    bool fEditPending = false;
};
