// tScreenModel: what the console shows, kept in memory whatever the console
// is attached to: a grid of cells with character and colours, the cursor,
// and the text area (rows 0 to its last row) in which output scrolls. A
// smaller window shows part of a grid that never shrinks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/screen.h"

struct tCell {
    char Ch = ' ';
    tCrtColor FG = CrtClr_LightGray;
    tCrtColor BG = CrtClr_Black;
};

class tScreenModel {
public:
    tScreenModel(int32_t columns, int32_t rows, int32_t last_row);

    int32_t Columns() const { return fColumns; }
    int32_t Rows() const { return fRows; }
    int32_t LastRow() const { return fLastRow; }
    tPoint Cursor() const { return fCursor; }

    // The colours later output uses.
    void SetColors(tCrtColor fg, tCrtColor bg) {
        fFG = fg;
        fBG = bg;
    }

    // A new size, as a terminal window resizes: fewer rows keep the rows
    // that end at the cursor's row (the top ones are pushed out), more rows
    // bring pushed-out rows back; columns beyond the width are kept hidden.
    // Nothing is lost, so growing again shows the old content whole.
    void Resize(int32_t columns, int32_t rows, int32_t last_row);
    // Every cell blank in the current colours, the cursor at (0, 0).
    void Clear();
    // The cursor, X limited to 0..Columns (Columns: just past the last
    // column), Y to 0..LastRow.
    void SetCursor(int32_t x, int32_t y);
    // True when the next character must go to the next row first.
    bool AtRightEdge() const { return fCursor.X >= fColumns; }
    // Cursor to column 0 of the next row; on the last row of the text area
    // that area scrolls up instead. True when it scrolled.
    bool NewRow();
    // One character at the cursor, which then moves right (wrapping first
    // when it stands past the last column).
    void Put(char ch);
    // Text at the cursor, as a row of Puts.
    void Write(std::string_view text);
    // A character in a cell, in the current colours; the cursor stays.
    void PutAt(int32_t x, int32_t y, char ch);
    // Fills w x h cells from (x, y), clipped to the text area; only the
    // border when `fill` is false.
    void Fill(char ch, int32_t x, int32_t y, int32_t w, int32_t h, bool fill);

    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < fColumns && y < fRows; }
    // The cell at (x, y), which must lie inside the screen.
    const tCell& Cell(int32_t x, int32_t y) const;

private:
    tCell& At(int32_t x, int32_t y);
    std::size_t Index(int32_t x, int32_t y) const;
    void Regrid(int32_t columns, int32_t rows);
    void ScrollTextArea();

    int32_t fColumns;
    int32_t fRows;
    int32_t fLastRow;
    // The grid held: at least as wide and as tall as the window ever was;
    // the window shows its columns 0..fColumns-1 from row fTop on.
    int32_t fGridColumns;
    int32_t fGridRows;
    int32_t fTop = 0;
    std::vector<tCell> fCells;
    tPoint fCursor;
    tCrtColor fFG = CrtClr_LightGray;
    tCrtColor fBG = CrtClr_Black;
};
