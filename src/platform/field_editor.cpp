// The input field's editing rules: printable keys insert (or overwrite),
// the cursor and deleting keys, Ctrl+A/E/K/U/L/D, the Up/Down history and
// Tab completion of the word before the cursor, and Tab on a line number.
#include "platform/field_editor.h"

#include <algorithm>

namespace {

// Control characters the field understands.
constexpr unsigned char kCtrlA = 1, kCtrlB = 2, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6, kBackspace = 8, kTab = 9,
                        kLineFeed = 10, kCtrlK = 11, kCtrlL = 12, kEnter = 13, kCtrlU = 21, kEsc = 27,
                        kDelete = 127;

// Characters that go into the field: ASCII and the printable upper half.
bool IsPrintable(unsigned char c) { return (c >= 32 && c < 127) || c >= 160; }

// Characters of a word Tab completes: those of names and keywords.
bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '_' ||
           c == '.';
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& word, const std::string& prefix) {
    if (word.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Upper(word[i]) != Upper(prefix[i])) return false;
    return true;
}

// The candidate in the letter case of what was typed: all capitals or all
// small letters carry over; a mixed word keeps the candidate's own case.
std::string InCaseOf(const std::string& typed, std::string word) {
    bool upper = std::any_of(typed.begin(), typed.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    bool lower = std::any_of(typed.begin(), typed.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (upper == lower) return word;
    for (char& c : word) c = upper ? Upper(c) : Lower(c);
    return word;
}

// The longest start (ignoring case) that all words share.
std::size_t CommonPrefixLength(const std::vector<std::string>& words) {
    std::size_t n = words.front().size();
    for (const std::string& w : words) {
        std::size_t i = 0;
        while (i < n && i < w.size() && Upper(w[i]) == Upper(words.front()[i])) ++i;
        n = i;
    }
    return n;
}

}  // namespace

tFieldEditor::tFieldEditor(std::size_t max_len, const std::vector<std::string>& history)
    : fMaxLen(max_len), fHistory(history), fHistoryIndex(history.size()) {}

tFieldEditor::tResult tFieldEditor::Apply(const tKey& key) {
    bool tab = key.Kind == tKey::tk_Char && key.Code == kTab;
    tResult result = fe_Continue;
    fRefusedNow = false;
    if (key.Kind == tKey::tk_Char) result = ApplyChar(key.Code);
    if (key.Kind == tKey::tk_Scan) result = ApplyScan(key.Code);
    if (key.Kind == tKey::tk_Refused) result = fe_Bell;  // nothing of it enters the field
    fLastWasTab = tab && fWords;
    if (fRefusedNow) return fe_Bell;
    if (result != fe_Enter) fRefused = fRefusedBlanks = 0;
    return result;
}

void tFieldEditor::SetCompletion(std::function<std::vector<std::string>()> words) { fWords = std::move(words); }

void tFieldEditor::SetLineListing(std::function<bool(int64_t nr, std::string& listing)> listing) {
    fListing = std::move(listing);
}

void tFieldEditor::Start(const std::string& text) { SetText(text); }

void tFieldEditor::SetMaxLen(std::size_t max_len) {
    fMaxLen = max_len;
    if (fText.size() > fMaxLen) fText.resize(fMaxLen);
    if (fPos > fText.size()) fPos = fText.size();
}

tFieldEditor::tResult tFieldEditor::ApplyChar(unsigned char c) {
    switch (c) {
        case kEnter:
        case kLineFeed: return fe_Enter;
        case kEsc: return fe_Escape;
        case kCtrlA: fPos = 0; break;
        case kCtrlE: fPos = fText.size(); break;
        case kCtrlB: if (fPos > 0) --fPos; break;
        case kCtrlF: if (fPos < fText.size()) ++fPos; break;
        case kCtrlK: fText.erase(fPos); break;
        case kCtrlU: fText.erase(0, fPos); fPos = 0; break;
        case kCtrlL: return fe_Redraw;
        case kTab: return Complete();
        case kCtrlD:
            if (fText.empty()) return fe_EndOfInput;
            DeleteAt();
            break;
        case kBackspace:
        case kDelete: DeleteBefore(); break;
        default:
            if (IsPrintable(c)) Insert(static_cast<char>(c));
            break;
    }
    return fe_Continue;
}

tFieldEditor::tResult tFieldEditor::ApplyScan(unsigned char scan) {
    switch (scan) {
        case scan_Home: fPos = 0; break;
        case scan_End: fPos = fText.size(); break;
        case scan_Left: if (fPos > 0) --fPos; break;
        case scan_Right: if (fPos < fText.size()) ++fPos; break;
        case scan_Del: DeleteAt(); break;
        case scan_Ins: fOverwrite = !fOverwrite; break;
        case scan_Up: WalkHistory(-1); break;
        case scan_Down: WalkHistory(+1); break;
        default: break;
    }
    return fe_Continue;
}

// In overwrite mode a character replaces the one under the cursor; at the
// end of the text, and in insert mode, it needs room in the field.
void tFieldEditor::Insert(char c) {
    if (fOverwrite && fPos < fText.size()) {
        fText[fPos++] = c;
        return;
    }
    if (fText.size() >= fMaxLen) {
        fRefusedNow = true;
        ++fRefused;
        fRefusedBlanks = c == ' ' ? fRefusedBlanks + 1 : 0;
        return;
    }
    fText.insert(fPos, 1, c);
    ++fPos;
}

void tFieldEditor::DeleteAt() {
    if (fPos < fText.size()) fText.erase(fPos, 1);
}

void tFieldEditor::DeleteBefore() {
    if (fPos == 0) return;
    fText.erase(--fPos, 1);
}

// Up (-1) goes to older lines, Down (+1) back towards the line being typed.
void tFieldEditor::WalkHistory(int step) {
    if (step < 0 && fHistoryIndex == 0) return;
    if (step > 0 && fHistoryIndex >= fHistory.size()) return;
    if (fHistoryIndex == fHistory.size()) fTyped = fText;
    fHistoryIndex = step < 0 ? fHistoryIndex - 1 : fHistoryIndex + 1;
    SetText(fHistoryIndex == fHistory.size() ? fTyped : fHistory[fHistoryIndex]);
}

// The word before the cursor becomes the longest start that every word
// beginning with it shares; a second Tab at once shows the candidates one
// after the other. Without a candidate nothing changes. A field that holds
// only a line number is the line-number case instead.
tFieldEditor::tResult tFieldEditor::Complete() {
    if (tResult result; ListLine(result)) return result;
    if (!fWords) return fe_Continue;
    if (fLastWasTab && fCandidates.size() > 1) {
        fCandidate = (fCandidate + 1) % fCandidates.size();
        ReplaceWord(fCandidates[fCandidate]);
        return fe_Continue;
    }
    std::size_t start = fPos;
    while (start > 0 && IsWordChar(fText[start - 1])) --start;
    std::string typed = fText.substr(start, fPos - start);
    fCandidates.clear();
    if (typed.empty()) return fe_Continue;
    for (std::string& w : fWords())
        if (StartsWithNoCase(w, typed)) fCandidates.push_back(InCaseOf(typed, std::move(w)));
    if (fCandidates.empty()) return fe_Continue;
    std::sort(fCandidates.begin(), fCandidates.end());
    fCandidates.erase(std::unique(fCandidates.begin(), fCandidates.end()), fCandidates.end());
    fWordStart = start;
    fWordEnd = fPos;
    fCandidate = fCandidates.size() - 1;  // the next Tab shows the first
    std::string common = fCandidates.front().substr(0, CommonPrefixLength(fCandidates));
    // The typed letters stay as they were where the candidates disagree in case.
    if (common.size() <= typed.size()) common = typed;
    ReplaceWord(common);
    return fe_Continue;
}

// A field of only a line number (blanks around it allowed) becomes that
// stored line's listing, the cursor at its end (a listing longer than the
// field widens it: a listing is never cut). No such line leaves the field
// as it is and rings.
bool tFieldEditor::ListLine(tResult& result) {
    if (!fListing) return false;
    const std::size_t first = fText.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const std::size_t last = fText.find_last_not_of(' ');
    int64_t nr = 0;
    for (std::size_t i = first; i <= last; ++i) {
        if (fText[i] < '0' || fText[i] > '9') return false;
        // Past ten digits no stored line can have the number.
        if (nr <= 9999999999) nr = nr * 10 + (fText[i] - '0');
    }
    std::string listing;
    result = fe_Bell;
    if (nr == 0 || nr > INT32_MAX || !fListing(nr, listing)) return true;
    SetText(listing);
    fCandidates.clear();
    result = fe_Continue;
    return true;
}

// The word from fWordStart to the cursor becomes `word`, if it fits. A
// keyword's blank is not doubled when a blank follows already.
void tFieldEditor::ReplaceWord(const std::string& word) {
    bool blank_follows = !word.empty() && word.back() == ' ' && fWordEnd < fText.size() && fText[fWordEnd] == ' ';
    std::string put = blank_follows ? word.substr(0, word.size() - 1) : word;
    std::string text = fText.substr(0, fWordStart) + put + fText.substr(fWordEnd);
    if (text.size() > fMaxLen) return;
    fText = text;
    fWordEnd = fWordStart + put.size();
    fPos = fWordStart + word.size();
}

void tFieldEditor::SetText(const std::string& text) {
    fMaxLen = std::max(fMaxLen, text.size());
    fText = text;
    fPos = fText.size();
}
