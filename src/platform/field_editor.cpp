// The input field's editing rules: printable keys insert (or overwrite),
// the cursor and deleting keys, Ctrl+A/E/K/U/L/D, and the Up/Down history.
#include "platform/field_editor.h"

#include <cassert>

namespace {

// Control characters the field understands.
constexpr unsigned char kCtrlA = 1, kCtrlB = 2, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6, kBackspace = 8, kLineFeed = 10,
                        kCtrlK = 11, kCtrlL = 12, kEnter = 13, kCtrlU = 21, kEsc = 27, kDelete = 127;

// Characters that go into the field: ASCII and the printable upper half.
bool IsPrintable(unsigned char c) { return (c >= 32 && c < 127) || c >= 160; }

}  // namespace

tFieldEditor::tFieldEditor(std::size_t max_len, const std::vector<std::string>& history)
    : fMaxLen(max_len), fHistory(history), fHistoryIndex(history.size()) {}

tFieldEditor::tResult tFieldEditor::Apply(const tKey& key) {
    if (key.Kind == tKey::tk_Char) return ApplyChar(key.Code);
    if (key.Kind == tKey::tk_Scan) return ApplyScan(key.Code);
    return fe_Continue;
}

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
    if (fText.size() >= fMaxLen) return;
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

void tFieldEditor::SetText(const std::string& text) {
    fText = text.substr(0, fMaxLen);
    fPos = fText.size();
    assert(fPos <= fMaxLen);
}
