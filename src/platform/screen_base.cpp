// The parts of the console both modes share: model access, the history, the
// key hook, and the output routines built from Write and NextLine.
#include "platform/screen_base.h"

#include <algorithm>

tScreenBase::tScreenBase(std::unique_ptr<tConsoleIO> io, int32_t columns, int32_t rows, int32_t last_row)
    : fIO(std::move(io)), fModel(columns, rows, last_row) {
    fWinSizeMax = {fModel.Columns(), fModel.Rows()};
    fWinSize = {fModel.Columns(), fModel.LastRow()};
}

tPoint tScreenBase::GetCursorPos() const {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    return fModel.Cursor();
}

char tScreenBase::CellChar(int32_t x, int32_t y) const {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    return fModel.Inside(x, y) ? fModel.Cell(x, y).Ch : ' ';
}

bool tScreenBase::AtEndOfInput() const {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    return fAtEnd;
}

void tScreenBase::EndInput() {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fAtEnd = true;
}

// Empty lines and a repeat of the newest entry are not kept.
void tScreenBase::AddHistory(std::string_view line) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    if (line.empty() || (!fHistory.empty() && fHistory.back() == line)) return;
    fHistory.emplace_back(line);
    if (fHistory.size() > kMaxHistory) fHistory.erase(fHistory.begin());
}

void tScreenBase::Writeln(std::string_view text) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    Write(text);
    NextLine();
}

void tScreenBase::WriteX(std::string_view text, int32_t x) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    Write(PaddingTo(x));
    Write(text);
}

void tScreenBase::WritelnX(std::string_view text, int32_t x) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    WriteX(text, x);
    NextLine();
}

void tScreenBase::SetTextColorFG(tCrtColor c) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fTextColorFG = static_cast<tCrtColor>(c & 15);
}

void tScreenBase::SetTextColorBG(tCrtColor c) {
    std::lock_guard<std::recursive_mutex> lock(fMutex);
    fTextColorBG = static_cast<tCrtColor>(c & 15);
}

char tScreenBase::DeliverKey(char ch) {
    if (fOnReadKey) fOnReadKey(this, ch);
    return ch;
}

// Column x counts from 1; nothing when the cursor is at or right of it.
std::string tScreenBase::PaddingTo(int32_t x) const {
    int64_t want = static_cast<int64_t>(x) - 1 - fModel.Cursor().X;
    if (want <= 0) return "";
    return std::string(static_cast<std::size_t>(std::min<int64_t>(want, fModel.Columns())), ' ');
}
