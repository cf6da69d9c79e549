// The console's screen model: cells, cursor, wrapping at the right edge and
// scrolling inside the text area. Both console modes keep it.
#include "platform/screen_model.h"

#include <algorithm>
#include <cassert>

tScreenModel::tScreenModel(int32_t columns, int32_t rows, int32_t last_row)
    : fColumns(std::max(columns, 1)),
      fRows(std::max(rows, 1)),
      fLastRow(std::clamp(last_row, 0, fRows - 1)),
      fGridColumns(fColumns),
      fGridRows(fRows),
      fCells(static_cast<std::size_t>(fColumns) * static_cast<std::size_t>(fRows)) {}

void tScreenModel::Resize(int32_t columns, int32_t rows, int32_t last_row) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    last_row = std::clamp(last_row, 0, rows - 1);
    int32_t y = fCursor.Y;
    if (y > last_row) {  // shrunk past the cursor: push the top rows out
        fTop += y - last_row;
        y = last_row;
    } else if (last_row > fLastRow) {  // grown: bring pushed-out rows back
        int32_t back = std::min({fTop, last_row - fLastRow, last_row - y});
        fTop -= back;
        y += back;
    }
    Regrid(std::max(fGridColumns, columns), std::max(fGridRows, fTop + rows));
    fColumns = columns;
    fRows = rows;
    fLastRow = last_row;
    SetCursor(fCursor.X, y);
}

// The grid at a new size (never smaller); the cells it held stay in place.
void tScreenModel::Regrid(int32_t columns, int32_t rows) {
    if (columns == fGridColumns && rows == fGridRows) return;
    std::vector<tCell> cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (int32_t y = 0; y < fGridRows; ++y)
        std::copy_n(fCells.begin() + static_cast<std::ptrdiff_t>(y) * fGridColumns, fGridColumns,
                    cells.begin() + static_cast<std::ptrdiff_t>(y) * columns);
    fCells = std::move(cells);
    fGridColumns = columns;
    fGridRows = rows;
}

// The whole grid, hidden parts included: growing later shows no old text.
void tScreenModel::Clear() {
    std::fill(fCells.begin(), fCells.end(), tCell{' ', fFG, fBG});
    fTop = 0;
    fCursor = {0, 0};
}

void tScreenModel::SetCursor(int32_t x, int32_t y) {
    fCursor.X = std::clamp(x, 0, fColumns);
    fCursor.Y = std::clamp(y, 0, fLastRow);
}

bool tScreenModel::NewRow() {
    fCursor.X = 0;
    if (fCursor.Y < fLastRow) {
        ++fCursor.Y;
        return false;
    }
    ScrollTextArea();
    return true;
}

void tScreenModel::Put(char ch) {
    if (AtRightEdge()) NewRow();
    At(fCursor.X, fCursor.Y) = tCell{ch, fFG, fBG};
    ++fCursor.X;
}

void tScreenModel::Write(std::string_view text) {
    for (char ch : text) Put(ch);
}

void tScreenModel::PutAt(int32_t x, int32_t y, char ch) {
    if (Inside(x, y)) At(x, y) = tCell{ch, fFG, fBG};
}

void tScreenModel::Fill(char ch, int32_t x, int32_t y, int32_t w, int32_t h, bool fill) {
    // 64-bit ends: x + w must not overflow for any 32-bit input.
    int64_t x_end = std::min<int64_t>(static_cast<int64_t>(x) + w, fColumns);
    int64_t y_end = std::min<int64_t>(static_cast<int64_t>(y) + h, fLastRow + 1);
    for (int64_t row = std::max(y, 0); row < y_end; ++row)
        for (int64_t col = std::max(x, 0); col < x_end; ++col) {
            bool border = row == y || col == x || row == y_end - 1 || col == x_end - 1;
            if (fill || border) At(static_cast<int32_t>(col), static_cast<int32_t>(row)) = tCell{ch, fFG, fBG};
        }
}

const tCell& tScreenModel::Cell(int32_t x, int32_t y) const {
    assert(Inside(x, y));
    return fCells[Index(x, y)];
}

tCell& tScreenModel::At(int32_t x, int32_t y) {
    assert(Inside(x, y));
    return fCells[Index(x, y)];
}

std::size_t tScreenModel::Index(int32_t x, int32_t y) const {
    return static_cast<std::size_t>(fTop + y) * static_cast<std::size_t>(fGridColumns) + static_cast<std::size_t>(x);
}

// Rows 1..LastRow move up one; LastRow becomes blank in the current colours.
// Whole grid rows move, so the hidden columns go with their rows.
void tScreenModel::ScrollTextArea() {
    auto row_begin = [this](int32_t y) {
        return fCells.begin() + static_cast<std::ptrdiff_t>(fTop + y) * static_cast<std::ptrdiff_t>(fGridColumns);
    };
    std::copy(row_begin(1), row_begin(fLastRow + 1), row_begin(0));
    std::fill(row_begin(fLastRow), row_begin(fLastRow + 1), tCell{' ', fFG, fBG});
}
