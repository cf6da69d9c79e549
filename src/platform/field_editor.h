// tFieldEditor: the editing rules of the console's input field, apart from
// any screen: the text, the cursor in it, insert or overwrite, the width
// limit, the walk through the history of entered lines and Tab completion.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/keys.h"

class tFieldEditor {
public:
    enum tResult { fe_Continue, fe_Enter, fe_Escape, fe_EndOfInput, fe_Redraw };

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

private:
    tResult ApplyChar(unsigned char c);
    tResult ApplyScan(unsigned char scan);
    void Insert(char c);
    void DeleteAt();
    void DeleteBefore();
    void WalkHistory(int step);
    void SetText(const std::string& text);
    void Complete();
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
};
