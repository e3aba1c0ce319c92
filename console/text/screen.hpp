// The screen model: 25 rows of 40 or 80 cells, a cursor and the current colours, with
// the writing rules of the old text screens. No I/O: backends only show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

struct Cell {
    std::uint8_t glyph = ' ';  // code page 437 byte; every value is a glyph
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
  public:
    static constexpr int rows = 25;
    static constexpr int max_columns = 80;

    Screen();

    int width() const { return width_; }
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }
    bool cursor_visible() const { return cursor_visible_; }
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    int border() const { return border_; }
    // True once a row has scrolled off the top since the screen was last cleared.
    bool scrolled() const { return scrolled_; }
    // Taken as scrolled until the next clear or move, as a child's terminal output is: a
    // terminal with fewer rows then shows the cursor and the latest rows.
    void mark_scrolled() { scrolled_ = true; }
    // Sets one cell as it is, the cursor and the colours untouched: how a child's terminal
    // output lands, cell by cell. Row and column count from 1 and are on the screen.
    void set_cell(int row, int column, Cell cell) {
        cells_[physical_row(row) * max_columns + (column - 1)] = cell;
        touch();
    }

    // Row and column count from 1.
    const Cell& cell(int row, int column) const {
        return cells_[physical_row(row) * max_columns + (column - 1)];
    }
    // The glyph bytes of one row, `width()` long.
    std::string row_text(int row) const;

    // Rises with every change, so a backend can skip a frame that shows nothing new.
    std::uint64_t generation() const { return generation_; }

    // 40 or 80. A change of width clears the screen and homes the cursor.
    void set_width(int columns);
    // Colours 0-15; a negative value leaves that colour as it is.
    void set_colour(int fg, int bg, int border);
    // Fills with the current colours and homes the cursor.
    void clear();
    void locate(int row, int column);
    void locate_column(int column);
    void set_cursor_visible(bool visible);
    // Writes at the cursor and advances: from the last column of rows 1-24 to column 1
    // of the next row at once; on row 25 the cursor stops in the last column and what
    // follows is not shown until the cursor moves.
    void print(std::string_view text);
    // Moves right to `column`; from beyond it, to that column of the next row.
    void tab_to(int column);
    // Column 1 of the next row, scrolling up one row from row 25.
    void end_line();

  private:
    int physical_row(int row) const { return (top_ + row - 1) % rows; }
    Cell blank() const { return Cell{' ', fg_, bg_}; }
    void fill_row(int row);
    void scroll_up();
    void touch() { ++generation_; }

    // Rows live in a ring so that a scroll moves one index, not the whole screen.
    std::array<Cell, rows * max_columns> cells_{};
    int top_ = 0;
    int width_ = 40;
    int row_ = 1;
    int column_ = 1;
    bool past_end_ = false;  // row 25 is full to its last column
    bool scrolled_ = false;
    bool cursor_visible_ = false;
    std::uint8_t fg_ = 7;
    std::uint8_t bg_ = 0;
    std::uint8_t border_ = 0;
    std::uint64_t generation_ = 1;
};

}  // namespace console
