// RENUM, DELETE, AUTO and EDIT: recognising them among typed and channel
// lines, reading their arguments, renumbering the program with its
// references, and the prompt's part in AUTO, EDIT and Tab on a line number.
#include "shell/editcmds.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "diagnostics/func.h"
#include "platform/numconv.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "program/program.h"
#include "shell/pelko.h"
#include "shell/setting.h"
#include "statement/statement.h"
#include "statement/syntax.h"
#include "tokenizer/const.h"

namespace {

// RENUM's and AUTO's defaults.
constexpr int32_t kDefaultStart = 10;
constexpr int32_t kDefaultStep = 10;

enum class tCommand { None, Renum, Delete, Auto, Edit };


// The command a line is, with its argument text. The word (any case) must
// stand first, alone or followed by a blank, and no "=" may follow it: with
// one the line is an assignment, which keeps its meaning.
tCommand Recognise(std::string_view line, std::string_view& args) {
    static constexpr std::pair<std::string_view, tCommand> kWords[] = {
        {"RENUM", tCommand::Renum}, {"DELETE", tCommand::Delete}, {"AUTO", tCommand::Auto}, {"EDIT", tCommand::Edit}};
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos) return tCommand::None;
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    const std::string word = UpperCase(line.substr(at, end - at));
    for (const auto& [name, command] : kWords) {
        if (word != name) continue;
        args = line.substr(end);
        std::size_t next = args.find_first_not_of(' ');
        if (next != std::string_view::npos && args[next] == '=') return tCommand::None;
        return command;
    }
    return tCommand::None;
}

// Reads the arguments: numbers, "," and "-" between blanks.
class tArgs {
public:
    explicit tArgs(std::string_view s) : fS(s) {}
    bool AtEnd() {
        Blanks();
        return fPos >= fS.size();
    }
    bool Take(char c) {
        Blanks();
        if (fPos >= fS.size() || fS[fPos] != c) return false;
        ++fPos;
        return true;
    }
    // A number of digits, if one stands here; `big` when it passes the
    // largest line number a program can hold.
    bool Number(int64_t& value, bool& big) {
        Blanks();
        if (fPos >= fS.size() || !IsDigit(fS[fPos])) return false;
        value = 0;
        big = false;
        for (; fPos < fS.size() && IsDigit(fS[fPos]); ++fPos) {
            value = value * 10 + (fS[fPos] - '0');
            if (value > INT32_MAX) {
                big = true;
                value = INT32_MAX;
            }
        }
        return true;
    }

private:
    void Blanks() {
        while (fPos < fS.size() && fS[fPos] == ' ') ++fPos;
    }
    std::string_view fS;
    std::size_t fPos = 0;
};

// Up to `count` numbers separated by commas, each of which may be left out
// (0 then); false after reporting bad arguments.
bool ReadNumberList(std::string_view text, int count, std::vector<int64_t>& values) {
    tArgs args(text);
    values.assign(static_cast<std::size_t>(count), 0);
    if (args.AtEnd()) return true;
    for (int i = 0; i < count; ++i) {
        bool big = false;
        int64_t v = 0;
        if (args.Number(v, big)) {
            if (big) {
                PrintError(err_LineNumberTooLarge, "");
                return false;
            }
            if (v == 0) {
                PrintError(err_BadValue, "");
                return false;
            }
            values[static_cast<std::size_t>(i)] = v;
        }
        if (args.AtEnd()) return true;
        if (i + 1 == count || !args.Take(',')) break;
    }
    PrintError(err_SyntaxError, "");
    return false;
}

int32_t MaxLineNr() { return gSetting ? gSetting->fMaxProgramLineNr : 65000; }

// A LIST range: n, n-, -m or n-m; false after reporting bad arguments. No
// range at all is reported as a missing number.
bool ReadRange(std::string_view text, int32_t& start, int32_t& end) {
    tArgs args(text);
    start = 1;
    end = MaxLineNr();
    if (args.AtEnd()) {
        PrintError(err_NumberExpected, "");
        return false;
    }
    int64_t v = 0;
    bool big = false;
    bool ok = true;
    if (args.Take('-')) {
        ok = args.Number(v, big);
        end = static_cast<int32_t>(v);
    } else if ((ok = args.Number(v, big))) {
        start = end = static_cast<int32_t>(v);
        if (args.Take('-')) {
            end = MaxLineNr();
            if (!args.AtEnd()) {
                ok = args.Number(v, big);
                end = static_cast<int32_t>(v);
            }
        }
    }
    if (big) {
        PrintError(err_LineNumberTooLarge, "");
        return false;
    }
    if (!ok || !args.AtEnd()) {
        PrintError(err_SyntaxError, "");
        return false;
    }
    return true;
}

// A stored line as LIST shows it.
std::string Listing(const tProgramLine& line) {
    return Trim(std::to_string(line.ProgramLineNr) + " " + DecodeTextScan(line.TextScan.view()));
}

// A listing shows at most 255 characters of a line's text: a text that
// reaches them may have more (a binary file's line, say), which a listing
// put into the field would lose.
bool ListingMayBeCut(const tProgramLine& line) { return DecodeTextScan(line.TextScan.view()).size() >= 255; }

// A stored line read the way a run reads it: its line-number references
// are taken by the statements' own readers (tcScanner::ScanInt, ON's
// ReadOnEntry and LIST's sequence), so that RENUM follows exactly the
// references a run follows. A line number is its leading digits; what
// follows them (the ".5" of "GOTO 70.5", the "E0" of "GOSUB 30E0") is not
// part of it and stays as it is.
class tReferenceReader {
public:
    explicit tReferenceReader(std::string_view ts) : fTs(ts) {}

    // Where the reading stands, 0-based.
    std::size_t At() const { return fSc.GetLinePos() - 1; }

    // A jump's target at `at` (GOTO, GOSUB, RUN n, BREAK n, UNBREAK n).
    bool Target(std::size_t& at, tLineReference& ref) {
        Start(at);
        return TargetHere(at, ref);
    }

    // The entries of ON's list from `at` on, as far as ON reads them: each
    // is read with what follows it (blanks, a ","); a 0 ends the list.
    void OnEntries(std::size_t& at, std::vector<tLineReference>& refs) {
        Start(at);
        for (;;) {
            fSc.SkipSpaces();
            const std::size_t pos = At();
            int32_t nr = 0;
            if (ReadOnEntry(fSc, nr) != no_Error || nr == 0) break;
            refs.push_back({pos, DigitsAt(pos), nr, false});
        }
        at = At();
    }

    // LIST's ends, read as LIST reads them: "-m", "n", "n-" or "n-m".
    void ListEnds(std::size_t& at, std::vector<tLineReference>& refs) {
        Start(at);
        if (fSc.GetEndOfStatement()) return;
        tLineReference ref;
        const bool toOnly = fSc.CheckNextCharacter('-');
        if (!TargetHere(at, ref)) return;
        ref.ListEndpoint = true;
        refs.push_back(ref);
        if (toOnly) return;
        fSc.SkipSpaces();
        if (!fSc.CheckNextCharacter('-') || fSc.GetEndOfStatement()) return;
        if (TargetHere(at, ref)) {
            ref.ListEndpoint = true;
            refs.push_back(ref);
        }
    }

private:
    bool TargetHere(std::size_t& at, tLineReference& ref) {
        int32_t nr = 0;
        return fSc.ScanInt(nr) == no_Error && Found(nr, at, ref);
    }
    void Start(std::size_t at) { fSc.SetPrgmAt(fTs, static_cast<uint32_t>(at) + 1); }
    // The number of digits from pos on (what ScanInt took there).
    std::size_t DigitsAt(std::size_t pos) const {
        std::size_t end = pos;
        while (end < fTs.size() && IsDigit(fTs[end])) ++end;
        return end - pos;
    }
    // The reference whose digits end where the reading stands.
    bool Found(int32_t nr, std::size_t& at, tLineReference& ref) const {
        const std::size_t end = At();
        std::size_t pos = end;
        while (pos > 0 && IsDigit(fTs[pos - 1])) --pos;
        ref = {pos, end - pos, nr, false};
        at = end;
        return true;
    }

    std::string_view fTs;
    tcScanner fSc;
};

}  // namespace

// Walks the tokens; a remark ends the walk (its words are not statements),
// and so does a token the line ends inside.
std::vector<tLineReference> LineReferences(std::string_view ts) {
    std::vector<tLineReference> refs;
    tReferenceReader reader(ts);
    bool on = false;  // an ON in this statement: GOTO and GOSUB take a list
    for (std::size_t i = 0; i < ts.size();) {
        const auto b = static_cast<uint8_t>(ts[i]);
        if (b == tsc_Variable) {
            if (i + 2 >= ts.size()) break;
            i += 3u + static_cast<uint8_t>(ts[i + 2]);
            continue;
        }
        if (b == tsc_String) {
            if (i + 1 >= ts.size()) break;
            i += 3u + static_cast<uint8_t>(ts[i + 1]);
            continue;
        }
        if (b < tsc_Command || b > tsc_Console) {
            if (b == ':') on = false;
            ++i;
            continue;
        }
        if (i + 1 >= ts.size()) break;
        const auto slot = static_cast<uint8_t>(ts[i + 1]);
        i += 2;
        tLineReference ref;
        if (b == tsc_Statement) {
            if (slot == kw::Rem || slot == kw::Data) break;
            if (slot == kw::On) on = true;
            if (slot != kw::Goto && slot != kw::Gosub) continue;
            if (on)
                reader.OnEntries(i, refs);
            else if (reader.Target(i, ref))
                refs.push_back(ref);
        } else if (b == tsc_Command) {
            if (slot == kw::List) reader.ListEnds(i, refs);
            if ((slot == kw::Run || slot == kw::Break || slot == kw::UnBreak) && reader.Target(i, ref))
                refs.push_back(ref);
        }
    }
    return refs;
}

namespace {

// One line of the program as RENUM will leave it.
struct tRenumLine {
    const tProgramLine* Line;
    int32_t NewNr;
    std::string Text;  // the TextScan with its references changed
};

// The references of one line rewritten for the new numbers. Reports the
// refusal of a reference to a missing line that a renumbered line would
// take; `missing` collects the missing references (LIST endpoints apart).
bool RewriteReferences(tRenumLine& line, const std::map<int32_t, int32_t>& newNr, const std::set<int32_t>& taken,
                       std::vector<int32_t>& missing) {
    const std::string_view ts = line.Line->TextScan.view();
    std::string out;
    std::size_t from = 0;
    for (const tLineReference& ref : LineReferences(ts)) {
        auto it = newNr.find(ref.Nr);
        int32_t to = ref.Nr;
        if (it != newNr.end()) {
            to = it->second;
        } else if (!gProgram->GetLineFromProgLineNr(ref.Nr)) {
            if (ref.ListEndpoint) continue;  // a range's end may name no line
            if (taken.count(ref.Nr)) {
                PrintError(err_UndefinedLineWouldMove, std::to_string(ref.Nr) + " in " + std::to_string(line.NewNr));
                return false;
            }
            missing.push_back(ref.Nr);
            continue;
        }
        out.append(ts.substr(from, ref.Pos - from));
        out += std::to_string(to);
        from = ref.Pos + ref.Len;
    }
    out.append(ts.substr(from));
    line.Text = std::move(out);
    return true;
}

// The stopped line and the line CONTINUE resumes at follow their lines.
void RenumberStopLine(const std::map<int32_t, int32_t>& newNr) {
    gStatement->RenumberContinue([&](int32_t nr) {
        auto it = newNr.find(nr);
        return it == newNr.end() ? nr : it->second;
    });
}

}  // namespace

namespace {

// What RENUM is to do, worked out in full before the first change.
struct tRenumPlan {
    std::vector<tRenumLine> Lines;
    std::map<int32_t, int32_t> NewNr;  // old number -> new, for the lines that are renumbered
    std::set<int32_t> Taken;           // the new numbers
    std::vector<std::pair<int32_t, int32_t>> Warnings;  // missing reference, line
};

// The new numbers: refused past 65000, on a number a kept line holds, and
// where the lines would change their order.
bool PlanNumbers(tRenumPlan& plan, int32_t newStart, int32_t oldStart, int32_t step) {
    std::set<int32_t> kept;
    int64_t next = newStart;
    for (const tProgramLine* l = gProgram->fFirstProgramLine; l; l = l->NextProgramLine) {
        int32_t nr = l->ProgramLineNr;
        if (nr < oldStart) {
            kept.insert(nr);
        } else if (next > MaxLineNr()) {
            PrintError(err_LineNumberTooLarge, "");
            return false;
        } else {
            nr = static_cast<int32_t>(next);
            next += step;
            plan.NewNr[l->ProgramLineNr] = nr;
            plan.Taken.insert(nr);
        }
        plan.Lines.push_back({l, nr, {}});
    }
    if (plan.Taken.empty()) {
        PrintWarning(wrn_NoPrgmPresent, "");
        return false;
    }
    for (int32_t nr : plan.Taken)
        if (kept.count(nr)) {
            PrintError(err_LineNumberInUse, std::to_string(nr));
            return false;
        }
    if (!kept.empty() && *kept.rbegin() > *plan.Taken.begin()) {
        PrintError(err_LinesWouldReorder, "");
        return false;
    }
    return true;
}

// Every line's text with its references changed; refused when a line would
// grow past a TextScan's length. The missing references become warnings.
bool PlanTexts(tRenumPlan& plan) {
    for (tRenumLine& line : plan.Lines) {
        std::vector<int32_t> missing;
        if (!RewriteReferences(line, plan.NewNr, plan.Taken, missing)) return false;
        if (line.Text.size() > tTextScan::kMaxLen) {
            PrintError(err_LineWouldBeTooLong, std::to_string(line.NewNr));
            return false;
        }
        std::set<int32_t> once;
        for (int32_t nr : missing)
            if (once.insert(nr).second) plan.Warnings.emplace_back(nr, line.NewNr);
    }
    return true;
}

// Carries the plan out through the store's own edits. The lines that move
// are taken out first, so that a new number may be one a moving line had;
// a line whose number and text stay is not touched (it keeps its compiled
// form).
void ApplyPlan(tRenumPlan& plan) {
    struct tChange {
        int32_t OldNr, NewNr;
        std::string Text;
        bool BreakPoint;
    };
    std::vector<tChange> changes;
    for (const tRenumLine& line : plan.Lines)
        if (line.NewNr != line.Line->ProgramLineNr || line.Text != line.Line->TextScan.view())
            changes.push_back({line.Line->ProgramLineNr, line.NewNr, line.Text, line.Line->BreakPoint});
    plan.Lines.clear();  // its line pointers go stale now
    for (const tChange& c : changes)
        if (c.NewNr != c.OldNr) gProgram->SetLineScan(c.OldNr, "");
    for (const tChange& c : changes) {
        gProgram->SetLineScan(c.NewNr, c.Text);  // a replacement keeps its breakpoint
        if (c.NewNr != c.OldNr && c.BreakPoint) gProgram->SetBreakPoint(c.NewNr, true);
    }
    RenumberStopLine(plan.NewNr);
}

}  // namespace

bool RenumberProgram(int32_t newStart, int32_t oldStart, int32_t step) {
    if (!gProgram->fFirstProgramLine) {
        PrintWarning(wrn_NoPrgmPresent, "");
        return false;
    }
    tRenumPlan plan;
    if (!PlanNumbers(plan, newStart, oldStart, step) || !PlanTexts(plan)) return false;
    // A full store takes it too: each line that moves is taken out before
    // it is stored again, so the count never grows.
    ApplyPlan(plan);
    for (const auto& [ref, in] : plan.Warnings)
        PrintWarning(wrn_UndefinedLine, std::to_string(ref) + " in " + std::to_string(in));
    return true;
}

bool tcEditCommands::TakeOver(std::string_view line, tEditSource source) {
    std::string_view args;
    const tCommand command = Recognise(line, args);
    if (command == tCommand::None) return false;
    gError = false;
    switch (command) {
        case tCommand::Renum: Renum(args); break;
        case tCommand::Delete: Delete(args); break;
        case tCommand::Auto: Auto(args, source); break;
        case tCommand::Edit: Edit(args, source); break;
        case tCommand::None: break;
    }
    return true;
}

// RENUM [new[,old[,step]]]
void tcEditCommands::Renum(std::string_view args) {
    PrintLog("do_Renum");
    std::vector<int64_t> v;
    if (!ReadNumberList(args, 3, v)) return;
    const int32_t first = gProgram->fFirstProgramLine ? gProgram->fFirstProgramLine->ProgramLineNr : 1;
    RenumberProgram(v[0] ? static_cast<int32_t>(v[0]) : kDefaultStart, v[1] ? static_cast<int32_t>(v[1]) : first,
                    v[2] ? static_cast<int32_t>(v[2]) : kDefaultStep);
}

// DELETE range: the lines LIST with the same range shows.
void tcEditCommands::Delete(std::string_view args) {
    PrintLog("do_Delete");
    int32_t start = 0, end = 0;
    if (!ReadRange(args, start, end)) return;
    std::vector<int32_t> doomed;
    for (const tProgramLine* l = gProgram->fFirstProgramLine; l; l = l->NextProgramLine)
        if (l->ProgramLineNr >= start && l->ProgramLineNr <= end) doomed.push_back(l->ProgramLineNr);
    if (doomed.empty()) {
        PrintWarning(wrn_NoPrgmPresent, "");
        return;
    }
    for (int32_t nr : doomed) gProgram->SetLineScan(nr, "");
}

// AUTO [start[,step]]: the prompts that follow offer numbered lines.
void tcEditCommands::Auto(std::string_view args, tEditSource source) {
    PrintLog("do_Auto");
    if (source != es_Prompt) {
        PrintError(err_OnlyAtPrompt, "AUTO");
        return;
    }
    std::vector<int64_t> v;
    if (!ReadNumberList(args, 2, v)) return;
    const int64_t start = v[0] ? v[0] : kDefaultStart;
    if (start > MaxLineNr()) {
        PrintError(err_LineNumberTooLarge, "");
        return;
    }
    fAuto = true;
    fAutoNext = static_cast<int32_t>(start);
    fAutoStep = v[1] ? static_cast<int32_t>(v[1]) : kDefaultStep;
}

// EDIT n: the next prompt's field holds line n's listing.
void tcEditCommands::Edit(std::string_view args, tEditSource source) {
    PrintLog("do_Edit");
    if (source != es_Prompt) {
        PrintError(err_OnlyAtPrompt, "EDIT");
        return;
    }
    if (!gScreen->IsTerminal()) {
        PrintError(err_NeedsTerminal, "EDIT");
        return;
    }
    tArgs a(args);
    int64_t nr = 0;
    bool big = false;
    if (!a.Number(nr, big)) {
        PrintError(a.AtEnd() ? err_NumberExpected : err_SyntaxError, "");
        return;
    }
    if (!a.AtEnd()) {
        PrintError(err_SyntaxError, "");
        return;
    }
    if (big || !gProgram->GetLineFromProgLineNr(static_cast<int32_t>(nr))) {
        PrintError(err_LineNumberDoesNotExist, std::to_string(nr));
        return;
    }
    std::string listing;
    if (!ListingForField(static_cast<int32_t>(nr), listing)) return;
    fOfferedNr = static_cast<int32_t>(nr);
    fOffered = listing;
    fEditPending = true;
}

bool tcEditCommands::ListingForField(int32_t nr, std::string& listing) {
    const tProgramLine& line = *gProgram->GetLineFromProgLineNr(nr);
    listing = Listing(line);
    if (!ListingMayBeCut(line)) return true;
    PrintError(err_LineTooLongToEdit, std::to_string(nr));
    return false;
}

std::string tcEditCommands::BeforePrompt() {
    std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
    if (fEditPending) {
        fEditPending = false;
        gScreen->fPromptStart = fOffered;
        return {};
    }
    fOfferedNr = 0;
    fOffered.clear();
    if (fAutoPastEndReport) {
        fAutoPastEndReport = false;
        PrintError(err_LineNumberTooLarge, "");
    }
    if (!fAuto || fAutoNext == 0) return {};
    const std::string number = std::to_string(fAutoNext) + " ";
    if (!gScreen->IsTerminal()) return number;
    if (!gProgram->GetLineFromProgLineNr(fAutoNext)) {
        gScreen->fPromptStart = number;
        return {};
    }
    std::string listing;
    if (!ListingForField(fAutoNext, listing)) {
        fAuto = false;
        return {};
    }
    fOfferedNr = fAutoNext;
    fOffered = listing;
    gScreen->fPromptStart = listing;
    return {};
}

bool tcEditCommands::AfterPrompt(std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(gInterpreterLock);
    gScreen->fPromptStart.clear();
    if (fAuto) {
        // Numbered past the last line number without a terminal: each line
        // up to the empty one that ends AUTO was meant for the program, so
        // it is refused rather than run.
        if (fAutoNext == 0) {
            if (text.empty()) fAuto = false;
            else PrintError(err_LineNumberTooLarge, "");
            return true;
        }
        // Transcript mode: the number stands before the line read.
        if (!gScreen->IsTerminal() && !text.empty()) text = std::to_string(fAutoNext) + " " + text;
        if (text.empty() || text == std::to_string(fAutoNext)) {
            fAuto = false;
            return true;
        }
        const int64_t next = static_cast<int64_t>(fAutoNext) + fAutoStep;
        fAutoNext = static_cast<int32_t>(next > MaxLineNr() ? 0 : next);
        // At a terminal AUTO ends there, with the report before the next prompt.
        if (fAutoNext == 0 && gScreen->IsTerminal()) {
            fAuto = false;
            fAutoPastEndReport = true;
        }
    }
    if (fOfferedNr == 0 || text != fOffered) return false;
    // The offered line, unchanged: still so in the store too (the channel
    // may have changed it meanwhile), so that nothing is to be done.
    const tProgramLine* line = gProgram->GetLineFromProgLineNr(fOfferedNr);
    return line && Listing(*line) == fOffered;
}

bool tcEditCommands::OfferListing(int64_t nr, std::string& listing) {
    // The channel's thread may hold the interpreter: the line is not
    // looked up then, as Tab completion leaves out the variables.
    std::unique_lock<std::recursive_mutex> lock(gInterpreterLock, std::try_to_lock);
    if (!lock.owns_lock() || nr <= 0 || nr > INT32_MAX) return false;
    const tProgramLine* line = gProgram->GetLineFromProgLineNr(static_cast<int32_t>(nr));
    if (!line || ListingMayBeCut(*line)) return false;
    listing = Listing(*line);
    fOfferedNr = static_cast<int32_t>(nr);
    fOffered = listing;
    return true;
}
