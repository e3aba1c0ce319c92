// Where the terminal's cursor is, as far as is known, and the shortest way to bring it
// elsewhere: an address, relative moves, line feeds, a carriage return, or writing again
// the cells it would pass over, each counted before a byte is made. The cell diff
// (cell_diff.cpp) says where to go; this part alone knows how.
#pragma once

#include <cstddef>
#include <string>

#include "terminal/shown_cells.hpp"
#include "terminal/traits.hpp"

namespace console {

// Bytes of a move down by `rows`, and of an address, as a move would be made.
std::size_t down_size(int rows);
std::size_t cursor_address_size(int row, int column);

class CursorPlan {
  public:
    enum class Visibility { unknown, shown, hidden };

    // `grid` and `traits` are the frame writer's, read at each move.
    CursorPlan(const Grid& grid, const TerminalTraits& traits) : grid_(&grid), traits_(&traits) {}

    bool known() const { return known_; }
    // Past the last column, waiting to wrap with the next character (the delayed wrap of
    // xterm, the VT100 and their like): the cursor counts as in the last column.
    bool wrap_pending() const { return wrap_pending_; }
    int row() const { return row_; }  // terminal rows and columns, from 1
    int column() const { return column_; }
    Visibility visibility() const { return visibility_; }
    // Known to be at `row`, `column`, not waiting to wrap.
    bool rests_at(int row, int column) const {
        return known_ && !wrap_pending_ && row_ == row && column_ == column;
    }

    // To `row`, `column`, over the terminal's `cells` drawn in `pen`; `glyph_next`: a
    // character is written there next, which a cursor waiting to wrap puts at the next
    // row's start.
    void move_to(const Cells& cells, const Pen& pen, int row, int column, std::string& out,
                 bool glyph_next = false);
    // Bytes of the move along `row` from column `from` to `to` that move_to would make.
    std::size_t along_size(const Cells& cells, const Pen& pen, int row, int from, int to) const;

    // `cells` were written from the cursor on.
    void advance(int cells);
    // A backspace was written.
    void stepped_back() { --column_; }
    // The screen was cleared: whether that ends a wait to wrap differs between terminals.
    void cleared() {
        if (wrap_pending_) forget();
    }
    void forget() {
        known_ = false;
        wrap_pending_ = false;
    }
    void show(Visibility visibility, std::string& out);

  private:
    const Grid* grid_;
    const TerminalTraits* traits_;
    bool known_ = false;
    bool wrap_pending_ = false;
    int row_ = 0;
    int column_ = 0;
    Visibility visibility_ = Visibility::unknown;
};

}  // namespace console
