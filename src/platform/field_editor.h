// tFieldEditor: the editing rules of the console's input field, apart from
// any screen: the text, the cursor in it, insert or overwrite, the width
// limit, the walk through the history of entered lines, Tab completion and
// Tab on a line number (the stored line's listing in place of the number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/keys.h"

class tFieldEditor {
public:
    // fe_Bell: the key was refused and changed nothing (a terminal rings).
    enum tResult { fe_Continue, fe_Enter, fe_Escape, fe_EndOfInput, fe_Redraw, fe_Bell };

    // `history` (oldest first) must outlive the editor.
    tFieldEditor(std::size_t max_len, const std::vector<std::string>& history);

    // Applies one key (a character or a scan code).
    tResult Apply(const tKey& key);

    const std::string& Text() const { return fText; }
    std::size_t Pos() const { return fPos; }
    // A smaller field (the terminal got narrower): the text is cut to it.
    void SetMaxLen(std::size_t max_len);
    // Turns Tab completion on: `words` gives the candidates when Tab is
    // pressed (a keyword with its trailing blank).
    void SetCompletion(std::function<std::vector<std::string>()> words);
    // Turns on Tab in a field that holds only a line number (blanks around
    // it allowed): `listing` gives that stored line's listing, false when
    // there is no such line. A listing that does not fit is refused.
    void SetLineListing(std::function<bool(int64_t nr, std::string& listing)> listing);
    // The text the field starts with, the cursor at its end. A text put
    // into the field (this one, a listing, a line of the history) is never
    // cut: a longer one widens the field to its length.
    void Start(const std::string& text);
    // The characters refused at the field's end by the keys just before
    // (a line typed or pasted past the width), blanks at their end not
    // counted; any other key starts the count again.
    std::size_t RefusedAtEnd() const { return fRefused - fRefusedBlanks; }

private:
    tResult ApplyChar(unsigned char c);
    tResult ApplyScan(unsigned char scan);
    void Insert(char c);
    void DeleteAt();
    void DeleteBefore();
    void WalkHistory(int step);
    void SetText(const std::string& text);
    tResult Complete();
    // Tab's line-number case; false when the field is not only a number.
    bool ListLine(tResult& result);
    void ReplaceWord(const std::string& word);

    std::size_t fMaxLen;
    const std::vector<std::string>& fHistory;
    std::string fText;
    std::size_t fPos = 0;
    bool fOverwrite = false;
    std::size_t fHistoryIndex;  // fHistory.size(): the line being typed
    std::string fTyped;         // the line being typed, while walking the history

    std::function<std::vector<std::string>()> fWords;
    // A second Tab straight after the first cycles through these.
    std::vector<std::string> fCandidates;
    std::size_t fCandidate = 0;
    std::size_t fWordStart = 0;  // where the completed word begins
    std::size_t fWordEnd = 0;    // and where the text after it begins
    bool fLastWasTab = false;
    std::function<bool(int64_t, std::string&)> fListing;
    std::size_t fRefused = 0;
    std::size_t fRefusedBlanks = 0;  // the blanks at the end of those
    bool fRefusedNow = false;        // the key being applied was refused
};
