// Writing rules of the screen model; see screen.hpp.
#include "text/screen.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace console {
namespace {

// Cells of three bytes are otherwise stored byte by byte; a screen has two thousand.
void fill_cells(Cell* first, std::size_t count, Cell blank) {
    // With no cells, even the write to the first one would be out of bounds.
    if (count == 0) return;
    first[0] = blank;
    // Each pass copies the part already filled, so it doubles: 80 cells take seven copies, the
    // last of 16. `n` never exceeds `done`, so source and target don't overlap, as memcpy
    // requires.
    for (std::size_t done = 1; done < count;) {
        const std::size_t n = std::min(done, count - done);
        std::memcpy(first + done, first, n * sizeof(Cell));
        done += n;
    }
}

}  // namespace

Screen::Screen() {
    clear();
}

std::string Screen::row_text(int row) const {
    std::string out(static_cast<std::size_t>(width_), ' ');
    for (int c = 1; c <= width_; ++c)
        out[c - 1] = static_cast<char>(cell(row, c).glyph);
    return out;
}

void Screen::set_width(int columns) {
    assert(columns == 40 || columns == 80);
    // Where assert is compiled out, other values still land on a legal width: 60 becomes 80.
    columns = columns <= 40 ? 40 : 80;
    if (columns == width_) return;
    width_ = columns;
    clear();
}

void Screen::set_colour(int fg, int bg, int border) {
    if (fg >= 0) fg_ = static_cast<std::uint8_t>(fg & 15);
    if (bg >= 0) bg_ = static_cast<std::uint8_t>(bg & 15);
    // Only the border counts as a change here; new text colours show in cells written later.
    if (border >= 0 && border_ != (border & 15)) {
        border_ = static_cast<std::uint8_t>(border & 15);
        touch();
    }
}

void Screen::fill_row(int row) {
    fill_cells(&cells_[physical_row(row) * max_columns], max_columns, blank());
}

void Screen::clear() {
    top_ = 0;
    fill_cells(cells_.data(), cells_.size(), blank());
    row_ = 1;
    column_ = 1;
    past_end_ = false;
    scrolled_ = false;
    touch();
}

void Screen::locate(int row, int column) {
    assert(row >= 1 && row <= rows && column >= 1 && column <= width_);
    row_ = std::clamp(row, 1, rows);
    column_ = std::clamp(column, 1, width_);
    past_end_ = false;
    scrolled_ = false;
    touch();
}

void Screen::locate_column(int column) {
    locate(row_, column);
}

void Screen::set_cursor_visible(bool visible) {
    if (visible == cursor_visible_) return;
    cursor_visible_ = visible;
    touch();
}

void Screen::print(std::string_view text) {
    if (text.empty()) return;
    // A row at a time: what fits from the cursor to the row's end, then the cursor on.
    while (!text.empty() && !past_end_) {
        const std::size_t room = static_cast<std::size_t>(width_ - column_ + 1);
        const std::size_t n = std::min(room, text.size());
        // A row is contiguous in the ring and `n` stops at its end, so plain indexing is enough.
        Cell* to = &cells_[physical_row(row_) * max_columns + (column_ - 1)];
        for (std::size_t i = 0; i < n; ++i)
            to[i] = Cell{static_cast<std::uint8_t>(text[i]), fg_, bg_};
        text.remove_prefix(n);
        if (n < room) {
            column_ += static_cast<int>(n);
        } else if (row_ < rows) {
            ++row_;
            column_ = 1;
        } else {
            // At width 40, "abc" printed from column 39 of row 25 shows "ab"; the flag ends the
            // loop and drops "c".
            column_ = width_;
            past_end_ = true;
        }
    }
    touch();
}

void Screen::tab_to(int column) {
    column = std::clamp(column, 1, width_);
    // On a full row 25 the cursor still reads as the last column, so the flag must force the new
    // line.
    if (column < column_ || past_end_) end_line();
    column_ = column;
    touch();
}

void Screen::scroll_up() {
    top_ = (top_ + 1) % rows;
    // Must follow the move of `top_`: going from 0 to 1 makes physical row 0, the old top, row 25,
    // which is then blanked.
    fill_row(rows);
    scrolled_ = true;
}

void Screen::end_line() {
    if (row_ < rows)
        ++row_;
    else
        scroll_up();
    column_ = 1;
    past_end_ = false;
    touch();
}

}  // namespace console
