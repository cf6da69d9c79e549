// The console in terminal mode: every operation changes the screen model and
// sends the ANSI / xterm sequences that make the terminal show the same. The
// text area is the top rows of the terminal (a scroll region); ReadString is
// a field editor; a resized terminal is repainted from the model.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/field_editor.h"
#include "platform/keys.h"
#include "platform/screen_base.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

// The text area has at most this many rows (0 to 23), whatever the terminal.
constexpr int32_t kTextRows = 24;
// How long to wait for the terminal's answer to a cursor position query.
constexpr int kReplyTimeoutMs = 300;
// Longest cursor position answer we read ("ESC [ row ; col R").
constexpr int kMaxReplyLen = 32;
constexpr char kCtrlC = 3;

// ANSI colour numbers in the order of the PC colours 0..7.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int32_t LastRowFor(int32_t rows) { return std::min(kTextRows, std::max(rows, 1)) - 1; }

// The SGR parameter of a foreground colour; light grey is the terminal's
// own default, so a plain session keeps the user's terminal colours.
int ForegroundCode(tCrtColor c) {
    if (c == CrtClr_LightGray) return 39;
    return c < 8 ? 30 + kAnsiOfPc[c] : 90 + kAnsiOfPc[c - 8];
}

// The same for the background, whose default is black.
int BackgroundCode(tCrtColor c) {
    if (c == CrtClr_Black) return 49;
    return c < 8 ? 40 + kAnsiOfPc[c] : 100 + kAnsiOfPc[c - 8];
}

std::string CursorTo(int32_t x, int32_t y) {
    return "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
}

// The field being edited: where it starts, what stands left of it on its
// row (the prompt), and how many cells of it are painted. A sideways field
// (the prompt's) keeps to its row and shows the part of its text from
// Offset on; any other field runs on over the rows.
struct tField {
    tPoint Origin;
    int32_t Width = 0;
    tFieldEditor* Editor = nullptr;
    std::size_t Drawn = 0;
    std::vector<tCell> Prefix;
    bool Sideways = false;
    std::size_t Offset = 0;
};

class tScreenTerminal : public tScreenBase {
public:
    tScreenTerminal(std::unique_ptr<tConsoleIO> io, int columns, int rows, const tTerminalOptions& options)
        : tScreenBase(std::move(io), columns, rows, LastRowFor(rows)),
          fOptions(options),
          fKeys(*fIO, options.Utf8) {}
    ~tScreenTerminal() override { Restore(); }

    bool IsTerminal() const override { return true; }

    // The first ClrScr takes the terminal over: cursor hidden, scroll region
    // set. Before it, output is plain text (so --version prints a line).
    void ClrScr() override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        CheckResize();
        SyncColors();
        fModel.Clear();
        if (IsSilent() && fStarted) return;
        if (!fStarted) {
            fStarted = true;
            ShowCursor(false);
            SetScrollRegion();
        }
        SendColors(fTextColorFG, fTextColorBG);
        fOut += "\x1b[H\x1b[2J";
        fTerm = {0, 0};
        fTermKnown = true;
        Send();
    }

    void StartAtCursor() override;

    void Write(std::string_view text) override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        CheckResize();
        if (IsSilent()) return;
        SyncColors();
        for (char ch : text) {
            if (fModel.AtRightEdge()) NewRowOut();
            tPoint at = fModel.Cursor();
            fModel.Put(ch);
            if (fStarted)
                PaintCell(at.X, at.Y);
            else
                EmitGlyph(ch);
        }
        Send();
    }

    void NextLine() override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        CheckResize();
        if (IsSilent()) return;
        SyncColors();
        NewRowOut();
        Send();
    }

    void SetCursorPos(int32_t x, int32_t y) override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        CheckResize();
        fModel.SetCursor(x, y);
    }

    void WriteBoxFill(char ch, int32_t x, int32_t y, int32_t w, int32_t h, bool fill) override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        CheckResize();
        if (IsSilent()) return;
        SyncColors();
        fModel.Fill(ch, x, y, w, h, fill);
        int64_t x_end = std::min<int64_t>(static_cast<int64_t>(x) + w, fModel.Columns());
        int64_t y_end = std::min<int64_t>(static_cast<int64_t>(y) + h, fModel.Rows());
        for (int64_t row = std::max(y, 0); row < y_end; ++row)
            for (int64_t col = std::max(x, 0); col < x_end; ++col)
                PaintCell(static_cast<int32_t>(col), static_cast<int32_t>(row));
        Send();
    }

    char ReadKey() override;
    std::string ReadString(int32_t width) override;
    std::string ReadPromptString(int32_t width) override;

    void BeginForeignOutput() override;
    void EndForeignOutput() override;
    void SuspendTerminal() override;
    void ResumeTerminal() override;
    void Restore() override;

    void Flush() override {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        Send();
    }

private:
    tKey ReadOneKey();
    std::string EditField(int32_t width, bool prompt);
    std::string FinishField(tField& field, tFieldEditor::tResult result);
    tPoint FieldCell(const tField& field, std::size_t i) const;
    tPoint DrawnCell(const tField& field, std::size_t k) const;
    std::size_t VisibleCells(const tField& field) const;
    void ShowSideways(tField& field, std::size_t pos);
    void ScrollFieldInto(tField& field, std::size_t i);
    void DrawField(tField& field);
    void RedrawFieldAfterForeignOutput(tField& field);
    bool QueryCursor(int32_t& x, int32_t& y);

    void CheckResize();
    void ForgetTerminalState();
    void HandleResize(int columns, int rows);
    void RepaintAll();
    void SetScrollRegion();
    void NewRowOut();
    void ChangeCell(int32_t x, int32_t y, char ch);
    void PaintCell(int32_t x, int32_t y);
    void EmitGlyph(char ch);
    void SendColors(tCrtColor fg, tCrtColor bg);
    void MoveTo(int32_t x, int32_t y);
    void ShowCursor(bool show);
    void Send();
    int32_t RowAfterCursor() const;

    tTerminalOptions fOptions;
    tKeyReader fKeys;
    std::string fOut;           // sequences not yet handed to the stream
    bool fStarted = false;      // the screen was taken over (first ClrScr)
    bool fRestored = false;
    bool fSuspended = false;
    tPoint fTerm;               // the real cursor, X = Columns after the last column
    bool fTermKnown = false;
    tCrtColor fSentFG = CrtClr_LightGray;
    tCrtColor fSentBG = CrtClr_Black;
    bool fCursorShown = true;
    tField* fField = nullptr;   // the field being edited, if any
    int fForeignDepth = 0;
    // The thread whose output is foreign (the command channel's, while it
    // executes a line), none otherwise. Keys the main thread reads then
    // belong to that thread (a run it started may wait in INPUT or key$):
    // they wait in fHandedKeys, in the order typed, for its reads.
    std::atomic<std::thread::id> fForeignThread{};
    std::deque<tKey> fHandedKeys;  // under fReadMutex
};

void tScreenTerminal::StartAtCursor() {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    CheckResize();
    SyncColors();
    fModel.Clear();
    if (fStarted || IsSilent()) return;
    int32_t x = 0, y = 0;
    const bool known = QueryCursor(x, y);
    const int32_t last = fModel.LastRow();
    // Below the text area (or nowhere known) the terminal scrolls up until
    // the row to start on is the text area's last one, and a blank one.
    if (!known) y = fModel.Rows();
    if (y > last) {
        fOut += CursorTo(0, fModel.Rows() - 1) + std::string(static_cast<std::size_t>(y - last), '\n');
        y = last;
        if (!known) x = 0;
    }
    fStarted = true;
    ShowCursor(false);
    SetScrollRegion();
    fModel.SetCursor(std::min(x, fModel.Columns() - 1), y);
    Send();
}

// A key's character, or 0 and the scan code on the next call. Ctrl+C gives
// character 3, the end of input character 0.
char tScreenTerminal::ReadKey() {
    {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        if (fPendingScan >= 0) {
            char scan = static_cast<char>(fPendingScan);
            fPendingScan = -1;
            return scan;
        }
        if (fAtEnd) return 0;
        Send();
    }
    for (;;) {
        if (InterruptPending()) return kCtrlC;
        tKey key = ReadOneKey();
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        switch (key.Kind) {
            case tKey::tk_End: fAtEnd = true; return 0;
            case tKey::tk_Interrupt: return kCtrlC;
            case tKey::tk_Resize: CheckResize(); continue;
            case tKey::tk_None: continue;
            case tKey::tk_Refused:  // no key for it: the user hears that
                if (!IsSilent()) fOut += '\a';
                Send();
                continue;
            case tKey::tk_Scan: {
                char ch = DeliverKey(0);
                if (ch == 0) fPendingScan = key.Code;
                return ch;
            }
            case tKey::tk_Char: return DeliverKey(key.Code == 127 ? '\b' : static_cast<char>(key.Code));
        }
    }
}

// Reads one key without holding the console, so that another thread can
// write while we wait. While another thread's line executes, a key read
// here by any other thread is handed over to it (tk_None is returned): the
// reader at the prompt was waiting before that line began, but the key is
// meant for what runs now. The handed keys come first for whoever reads
// once no thread is foreign, or for the foreign thread itself.
tKey tScreenTerminal::ReadOneKey() {
    std::lock_guard<std::mutex> read_lock(fReadMutex);
    const std::thread::id foreign = fForeignThread.load();
    const bool mine = foreign == std::thread::id() || foreign == std::this_thread::get_id();
    if (mine && !fHandedKeys.empty()) {
        tKey key = fHandedKeys.front();
        fHandedKeys.pop_front();
        return key;
    }
    tKey key = fKeys.Read();
    const std::thread::id now = fForeignThread.load();
    const bool handed = now != std::thread::id() && now != std::this_thread::get_id();
    if (handed && (key.Kind == tKey::tk_Char || key.Kind == tKey::tk_Scan || key.Kind == tKey::tk_Refused)) {
        fHandedKeys.push_back(key);
        return {};
    }
    return key;
}

std::string tScreenTerminal::ReadString(int32_t width) { return EditField(width, false); }

std::string tScreenTerminal::ReadPromptString(int32_t width) { return EditField(width, true); }

// The field editor at the cursor. Only the prompt's field walks the history
// of entered lines and completes words with Tab.
std::string tScreenTerminal::EditField(int32_t width, bool prompt) {
    static const std::vector<std::string> kNoHistory;
    tField field;
    std::unique_ptr<tFieldEditor> editor;
    tField* outer = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        fReadLength = 0;
        if (prompt) fEndKey = false;
        if (fAtEnd || InterruptPending()) return "";
        CheckResize();
        if (fModel.AtRightEdge() && !IsSilent()) NewRowOut();
        field.Origin = fModel.Cursor();
        field.Width = std::max(width, 0);
        field.Sideways = prompt;
        editor = std::make_unique<tFieldEditor>(static_cast<std::size_t>(field.Width), prompt ? fHistory : kNoHistory);
        if (prompt && fOnCompletionWords) editor->SetCompletion(fOnCompletionWords);
        if (prompt && fOnLineListing) editor->SetLineListing(fOnLineListing);
        if (prompt) editor->Start(std::exchange(fPromptStart, std::string()));
        field.Editor = editor.get();
        for (int32_t x = 0; x < field.Origin.X; ++x) field.Prefix.push_back(fModel.Cell(x, field.Origin.Y));
        outer = fField;
        fField = &field;
        ShowCursor(true);
        DrawField(field);
        Send();
    }
    for (;;) {
        tKey key = ReadOneKey();
        std::lock_guard<std::recursive_mutex> lock(fMutex);
        tFieldEditor::tResult result = tFieldEditor::fe_Continue;
        switch (key.Kind) {
            case tKey::tk_End: fAtEnd = true; result = tFieldEditor::fe_EndOfInput; break;
            case tKey::tk_Interrupt: result = tFieldEditor::fe_Escape; break;
            case tKey::tk_Resize: CheckResize(); break;
            case tKey::tk_None: break;
            case tKey::tk_Char:
                key.Code = static_cast<uint8_t>(DeliverKey(static_cast<char>(key.Code)));
                result = editor->Apply(key);
                break;
            case tKey::tk_Scan:
                DeliverKey(0);
                result = editor->Apply(key);
                break;
            case tKey::tk_Refused: result = editor->Apply(key); break;
        }
        // Ctrl+D on an empty field: in INPUT's field the end of that
        // field's input (an empty answer); at the prompt the shell decides.
        if (result == tFieldEditor::fe_EndOfInput && key.Kind != tKey::tk_End) {
            if (prompt)
                fEndKey = true;
            else
                result = tFieldEditor::fe_Enter;
        } else if (result == tFieldEditor::fe_EndOfInput) {
            fAtEnd = true;
        }
        if (result == tFieldEditor::fe_Redraw) RepaintAll();
        if (result == tFieldEditor::fe_Bell) {
            if (!IsSilent()) fOut += '\a';
            result = tFieldEditor::fe_Continue;
        }
        if (result == tFieldEditor::fe_Continue || result == tFieldEditor::fe_Redraw) {
            DrawField(field);
            Send();
            continue;
        }
        std::string text = FinishField(field, result);
        fField = outer;
        return text;
    }
}

// Enter leaves the text on the screen with the cursor after it (as if it had
// been written); Esc, Ctrl+C and the end of input blank the field.
// A sideways field shows its text from the start again, so that the row
// left behind begins as the line does.
std::string tScreenTerminal::FinishField(tField& field, tFieldEditor::tResult result) {
    std::string text = result == tFieldEditor::fe_Enter ? field.Editor->Text() : std::string();
    ShowCursor(false);
    if (!IsSilent()) {
        if (result != tFieldEditor::fe_Enter) {
            SyncColors();
            for (std::size_t i = 0; i < field.Drawn; ++i) {
                tPoint at = DrawnCell(field, i);
                if (at.Y <= fModel.LastRow()) ChangeCell(at.X, at.Y, ' ');
            }
        } else if (field.Sideways && field.Offset > 0) {
            ShowSideways(field, 0);
        }
        if (text.empty()) {
            fModel.SetCursor(field.Origin.X, field.Origin.Y);
        } else if (field.Sideways) {  // after the last character shown
            fModel.SetCursor(field.Origin.X + static_cast<int32_t>(field.Drawn), field.Origin.Y);
        } else {  // just after the last character, on its row
            tPoint last = FieldCell(field, text.size() - 1);
            fModel.SetCursor(last.X + 1, last.Y);
        }
    }
    Send();
    std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    std::string kept = text.substr(b, text.find_last_not_of(' ') - b + 1);
    fReadLength = kept.size() + field.Editor->RefusedAtEnd();
    return kept;
}

// Where character i of the field stands: the field runs on from its origin
// and continues at the start of the next row (maybe below the text area).
// In a sideways field it stands on the field's row, left or right of the
// row's cells when it is not shown.
tPoint tScreenTerminal::FieldCell(const tField& field, std::size_t i) const {
    if (field.Sideways)
        return {field.Origin.X + static_cast<int32_t>(static_cast<int64_t>(i) - static_cast<int64_t>(field.Offset)),
                field.Origin.Y};
    int64_t columns = fModel.Columns();
    int64_t at = static_cast<int64_t>(field.Origin.X) + static_cast<int64_t>(i);
    return {static_cast<int32_t>(at % columns), static_cast<int32_t>(field.Origin.Y + at / columns)};
}

// The k-th cell a field paints.
tPoint tScreenTerminal::DrawnCell(const tField& field, std::size_t k) const {
    return FieldCell(field, field.Sideways ? field.Offset + k : k);
}

// A sideways field's cells: from its origin to the row's end.
std::size_t tScreenTerminal::VisibleCells(const tField& field) const {
    return static_cast<std::size_t>(std::max(fModel.Columns() - field.Origin.X, 1));
}

// Paints a sideways field so that the text position pos (the cursor) is
// in view, moving the view no further than needed and leaving no room on
// the right while text is hidden on the left.
void tScreenTerminal::ShowSideways(tField& field, std::size_t pos) {
    const std::string& text = field.Editor->Text();
    const std::size_t visible = VisibleCells(field);
    if (pos < field.Offset) field.Offset = pos;
    if (pos >= field.Offset + visible) field.Offset = pos - visible + 1;
    const std::size_t fullest = text.size() + 1 > visible ? text.size() + 1 - visible : 0;
    field.Offset = std::min(field.Offset, fullest);
    const std::size_t shown = std::min(visible, text.size() - std::min(text.size(), field.Offset));
    const std::size_t n = std::max(shown, field.Drawn);
    for (std::size_t k = 0; k < n; ++k) {
        tPoint at = DrawnCell(field, k);
        ChangeCell(at.X, at.Y, k < shown ? text[field.Offset + k] : ' ');
    }
    field.Drawn = shown;
}

// Scrolls the text area until the row of field character i is inside it;
// the field (and its prompt) move up with the rows. The field's first row
// never leaves the screen: in a window too small for the field the rest is
// not shown (and nothing else is scrolled away for it).
void tScreenTerminal::ScrollFieldInto(tField& field, std::size_t i) {
    int32_t last = fModel.LastRow();
    while (FieldCell(field, i).Y > last && field.Origin.Y > 0) {
        fModel.SetCursor(0, last);
        NewRowOut();
        --field.Origin.Y;
    }
}

// Paints the field's text (and blanks over what is no longer there) and
// puts the cursor at the editing position.
void tScreenTerminal::DrawField(tField& field) {
    if (IsSilent()) return;
    SyncColors();
    const std::string& text = field.Editor->Text();
    std::size_t pos = field.Editor->Pos();
    if (field.Sideways) {
        ShowSideways(field, pos);
        tPoint cursor = FieldCell(field, pos);
        fModel.SetCursor(cursor.X, cursor.Y);
        MoveTo(fModel.Cursor().X, fModel.Cursor().Y);
        return;
    }
    // The row of the cursor, which may stand just past the last character.
    ScrollFieldInto(field, std::max(text.empty() ? 0 : text.size() - 1, pos));
    std::size_t n = std::max(text.size(), field.Drawn);
    for (std::size_t i = 0; i < n; ++i) {
        tPoint at = FieldCell(field, i);
        if (at.Y <= fModel.LastRow()) ChangeCell(at.X, at.Y, i < text.size() ? text[i] : ' ');
    }
    field.Drawn = text.size();
    tPoint cursor = FieldCell(field, pos);
    fModel.SetCursor(cursor.X, cursor.Y);
    MoveTo(fModel.Cursor().X, fModel.Cursor().Y);
}

// The other thread's output starts on a fresh row below the field, and the
// field is shown again (with its prompt) once the output is done. The
// console stays locked in between.
void tScreenTerminal::BeginForeignOutput() {
    fMutex.lock();
    if (++fForeignDepth != 1) return;
    fForeignThread.store(std::this_thread::get_id());
    if (!fField || IsSilent()) return;
    ShowCursor(false);
    std::size_t end = std::max(fField->Drawn, fField->Editor->Pos());
    fModel.SetCursor(0, FieldCell(*fField, end > 0 ? end - 1 : 0).Y);
    NewRowOut();
    Send();
}

void tScreenTerminal::EndForeignOutput() {
    if (fForeignDepth == 0) return;  // no Begin to match
    if (fForeignDepth == 1 && fField && !IsSilent()) RedrawFieldAfterForeignOutput(*fField);
    if (--fForeignDepth == 0) fForeignThread.store(std::thread::id());
    fMutex.unlock();
}

void tScreenTerminal::RedrawFieldAfterForeignOutput(tField& field) {
    if (fModel.Cursor().X != 0) NewRowOut();
    for (const tCell& cell : field.Prefix) {
        fModel.SetColors(cell.FG, cell.BG);
        tPoint at = fModel.Cursor();
        fModel.Put(cell.Ch);
        PaintCell(at.X, at.Y);
    }
    SyncColors();
    field.Origin = fModel.Cursor();
    field.Drawn = 0;
    DrawField(field);
    ShowCursor(true);
    Send();
}

// The started program gets the terminal as it was found, with the cursor
// where the interpreter would write next.
void tScreenTerminal::SuspendTerminal() {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    if (fSuspended || fRestored) return;
    if (fStarted) {
        if (fOptions.Color) fOut += "\x1b[0m";
        fOut += "\x1b[r";
        fOut += CursorTo(std::min(fModel.Cursor().X, fModel.Columns() - 1), fModel.Cursor().Y);
        fTermKnown = false;
        fSentFG = CrtClr_LightGray;
        fSentBG = CrtClr_Black;
    }
    ShowCursor(true);
    Send();
    if (fOptions.OwnsTty) TerminalLeaveRaw();
    fSuspended = true;
}

// Takes the terminal over again and goes on where the program left the
// cursor (scrolling the terminal when it ended below the text area).
void tScreenTerminal::ResumeTerminal() {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    if (!fSuspended) return;
    fSuspended = false;
    if (fOptions.OwnsTty) TerminalEnterRaw();
    if (!fStarted) return;
    int32_t x = 0, y = 0;
    if (QueryCursor(x, y)) {
        int32_t last = fModel.LastRow();
        if (y > last) {
            fOut += CursorTo(0, fModel.Rows() - 1) + std::string(static_cast<std::size_t>(y - last), '\n');
            y = last;
        }
        fModel.SetCursor(x, y);
    }
    SetScrollRegion();
    ShowCursor(false);
    Send();
}

// Asks the terminal where its cursor is; false without an answer.
bool tScreenTerminal::QueryCursor(int32_t& x, int32_t& y) {
    fOut += "\x1b[6n";
    Send();
    std::lock_guard<std::mutex> read_lock(fReadMutex);
    std::string reply;
    for (int i = 0; i < kMaxReplyLen; ++i) {
        int b = fIO->ReadByteTimeout(kReplyTimeoutMs);
        if (b < 0) return false;
        if (b == 0x1b) reply.clear();
        reply += static_cast<char>(b);
        if (b == 'R') break;
    }
    int row = 0, col = 0;
    if (std::sscanf(reply.c_str(), "\x1b[%d;%dR", &row, &col) != 2 || row < 1 || col < 1) return false;
    x = col - 1;
    y = row - 1;
    return true;
}

// For good: colours and scroll region reset, cursor shown on the row after
// the last output, the terminal's own state back. What was shown stays.
void tScreenTerminal::Restore() {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    if (fRestored) return;
    fRestored = true;
    if (fStarted && !fSuspended) {
        if (fOptions.Color) fOut += "\x1b[0m";
        fOut += "\x1b[r";
        tPoint c = fModel.Cursor();
        fOut += CursorTo(0, c.Y);
        if (c.X != 0) fOut += "\r\n";
    }
    ShowCursor(true);
    Send();
    if (fOptions.OwnsTty) TerminalLeaveRaw();
}

void tScreenTerminal::CheckResize() {
    bool continued = fIO->PollContinued() && !fSuspended && !fRestored;
    if (continued) ForgetTerminalState();
    int columns = 0, rows = 0;
    if (fIO->PollResize(columns, rows) && columns > 0 && rows > 0)
        HandleResize(columns, rows);
    else if (continued)
        HandleResize(fModel.Columns(), fModel.Rows());
}

// After a stop the shell had the terminal: its colours, scroll region and
// cursor are the terminal's defaults again, and nothing on it can be trusted.
void tScreenTerminal::ForgetTerminalState() {
    fTermKnown = false;
    fSentFG = CrtClr_LightGray;
    fSentBG = CrtClr_Black;
    fCursorShown = true;
    if (fStarted) ShowCursor(fField != nullptr);
}

// The model takes the new size and the terminal is repainted from it. A
// field being edited is taken off first and laid out again at the new
// width from where it started, so that the rows kept end at its prompt.
void tScreenTerminal::HandleResize(int columns, int rows) {
    if (fField) {
        for (std::size_t i = 0; i < fField->Drawn; ++i) {
            tPoint at = DrawnCell(*fField, i);
            if (at.Y <= fModel.LastRow()) fModel.PutAt(at.X, at.Y, ' ');
        }
        fField->Drawn = 0;
        fModel.SetCursor(0, fField->Origin.Y);
    }
    int32_t before = fModel.Cursor().Y;
    fModel.Resize(columns, rows, LastRowFor(rows));
    fWinSizeMax = {fModel.Columns(), fModel.Rows()};
    fWinSize = {fModel.Columns(), fModel.LastRow()};
    if (fField) fField->Origin.Y += fModel.Cursor().Y - before;
    if (!fStarted) return;
    SetScrollRegion();
    RepaintAll();
    if (fField) DrawField(*fField);
    Send();
}

void tScreenTerminal::RepaintAll() {
    if (!fStarted || IsSilent()) return;
    for (int32_t y = 0; y < fModel.Rows(); ++y)
        for (int32_t x = 0; x < fModel.Columns(); ++x) PaintCell(x, y);
}

// Scrolling stays inside the text area. Setting the region homes the cursor.
void tScreenTerminal::SetScrollRegion() {
    fOut += "\x1b[1;" + std::to_string(fModel.LastRow() + 1) + "r";
    fTerm = {0, 0};
    fTermKnown = true;
}

// The model moves to the next row (scrolling on the last one); the terminal
// does the same with CR LF on that row, which scrolls the region there.
void tScreenTerminal::NewRowOut() {
    int32_t old_row = fModel.Cursor().Y;
    fModel.NewRow();
    if (!fStarted) {
        fOut += "\r\n";
        return;
    }
    if (!fTermKnown || fTerm.Y != old_row) MoveTo(0, old_row);
    SendColors(fTextColorFG, fTextColorBG);  // a scrolled-in row takes the background
    fOut += "\r\n";
    fTerm = {0, std::min(old_row + 1, fModel.LastRow())};
}

// Puts a character in the current colours into a cell and shows it, unless
// the cell holds just that already (the field is redrawn after every key).
void tScreenTerminal::ChangeCell(int32_t x, int32_t y, char ch) {
    if (!fModel.Inside(x, y)) return;
    const tCell& cell = fModel.Cell(x, y);
    if (cell.Ch == ch && cell.FG == fTextColorFG && cell.BG == fTextColorBG) return;
    fModel.PutAt(x, y, ch);
    PaintCell(x, y);
}

// Shows one model cell on the terminal.
void tScreenTerminal::PaintCell(int32_t x, int32_t y) {
    if (!fStarted || !fModel.Inside(x, y)) return;
    const tCell& cell = fModel.Cell(x, y);
    MoveTo(x, y);
    SendColors(cell.FG, cell.BG);
    EmitGlyph(cell.Ch);
    fTerm.X = x + 1;
}

// A character as the terminal should show it in one column: control
// characters as "?", the upper half as UTF-8 (Latin-1) on a UTF-8 terminal.
void tScreenTerminal::EmitGlyph(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || (c >= 127 && c < 160)) {
        fOut += '?';
    } else if (c >= 160 && fOptions.Utf8) {
        fOut += static_cast<char>(0xc0 | (c >> 6));
        fOut += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        fOut += ch;
    }
}

void tScreenTerminal::SendColors(tCrtColor fg, tCrtColor bg) {
    if (!fOptions.Color || (fg == fSentFG && bg == fSentBG)) return;
    fOut += "\x1b[" + std::to_string(ForegroundCode(fg)) + ";" + std::to_string(BackgroundCode(bg)) + "m";
    fSentFG = fg;
    fSentBG = bg;
}

// Moves the real cursor unless it stands there already.
void tScreenTerminal::MoveTo(int32_t x, int32_t y) {
    if (!fStarted) return;
    x = std::min(x, fModel.Columns() - 1);
    if (fTermKnown && fTerm.X == x && fTerm.Y == y) return;
    fOut += CursorTo(x, y);
    fTerm = {x, y};
    fTermKnown = true;
}

void tScreenTerminal::ShowCursor(bool show) {
    if (show == fCursorShown || (!fStarted && !show)) return;
    fOut += show ? "\x1b[?25h" : "\x1b[?25l";
    fCursorShown = show;
}

// Hands the collected sequences to the stream and tells the signal handlers
// where a shell prompt should go if we die now.
void tScreenTerminal::Send() {
    if (fOptions.OwnsTty) SetTerminalResumeRow(fStarted ? RowAfterCursor() : -1);
    if (fOut.empty()) return;
    fIO->WriteBytes(fOut);
    fIO->Flush();
    fOut.clear();
}

int32_t tScreenTerminal::RowAfterCursor() const {
    tPoint c = fModel.Cursor();
    return std::min(c.X == 0 ? c.Y : c.Y + 1, fModel.Rows() - 1);
}

}  // namespace

std::unique_ptr<tScreenCrt> MakeTerminalScreen(std::unique_ptr<tConsoleIO> io, int columns, int rows,
                                               const tTerminalOptions& options) {
    return std::make_unique<tScreenTerminal>(std::move(io), columns, rows, options);
}
