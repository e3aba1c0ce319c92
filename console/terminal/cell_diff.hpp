// What the terminal shows, cell by cell (the margin included), with the pen and the
// cursor, and the bytes that bring it to a target: only the cells that changed, each
// choice between byte sequences made by length where it is made (writing blanks,
// repeating one, erasing by count, to the end of the row or below). Moves are the cursor
// plan's (cursor_plan.cpp); the target is the viewport's (viewport.cpp).
#pragma once

#include <string>

#include "terminal/cursor_plan.hpp"
#include "terminal/shown_cells.hpp"
#include "terminal/traits.hpp"

namespace console {

class CellDiff {
  public:
    // `grid` and `traits` are the frame writer's, read at each frame.
    CellDiff(const Grid& grid, const TerminalTraits& traits)
        : grid_(&grid), traits_(&traits), cursor_(grid, traits) {}

    // The cells describe the terminal; until then only a frame from a clear can be drawn.
    bool valid() const { return valid_; }
    // Forgets everything the terminal shows.
    void forget() { *this = CellDiff(*grid_, *traits_); }
    // The pen, the cursor and what was used since the last clear, without the cells: all
    // a frame from a clear starts from.
    CellDiff without_cells() const;
    // The terminal shows `want` already, cursor and all.
    bool shows(const Target& want) const;
    // Brings the terminal to `want`, from a clear of it or from what it shows.
    void draw(const Target& want, bool clear_first, std::string& out);

    // Since the last clear: a repeat was sent, or an erase in a colour, which a terminal
    // found to lack them would have shown wrong.
    bool repeated() const { return repeated_; }
    bool erased_in_colour() const { return erased_in_colour_; }

  private:
    // A cell as the pen draws `shape` now.
    Shown drawn(std::uint8_t shape) const;
    // Row `row` of the terminal shows what `want` holds, byte for byte.
    bool rows_equal(const Cells& want, int row) const;
    // Whether an erase in background `bg` leaves exactly that on this terminal.
    bool may_erase(std::uint8_t bg) const;
    // The terminal's last cell on a terminal that scrolls when it is written: drawn apart.
    bool held_back(int row, int column) const;
    // The cell shows what `want` holds, or is drawn apart.
    bool settled(const Cells& want, int row, int column) const;
    // The first and the last cell of `row`, from `from` on, that are not settled; false
    // when every one is.
    bool unsettled_stretch(const Cells& want, int row, int from, int& first, int& last) const;
    // Bytes of writing `count` blanks in the pen, or of erasing them, whichever is fewer.
    std::size_t blank_run_cost(int count, bool erase_allowed) const;

    void clear(const Cells& want, std::string& out);
    void draw_rows(const Cells& want, std::string& out);
    void draw_row(const Cells& want, int row, int from, std::string& out);
    void draw_span(const Cells& want, int row, int from, int to, std::string& out);
    int draw_blanks(const Cells& want, int row, int column, int to, std::string& out);
    int draw_glyphs(const Cells& want, int row, int column, int to, std::string& out);
    // The changed glyphs from `column` on in the pen the last one set, written where the
    // cursor already is: put() for each, without planning a move or a colour (most of a
    // first frame). The column to go on from.
    int write_on(const Cells& want, int row, int column, int to, std::string& out);
    void draw_last_cell(const Cells& want, std::string& out);
    void write_blanks(int row, int column, int count, std::string& out);
    void erase(int row, int column, int count, char how, std::string& out);
    void put(const Shown& cell, int row, int column, std::string& out);
    void set_pen(int fg, int bg, std::string& out);
    void move_to(int row, int column, std::string& out, bool glyph_next = false) {
        cursor_.move_to(cells_, pen_, row, column, out, glyph_next);
    }

    const Grid* grid_;
    const TerminalTraits* traits_;
    bool valid_ = false;
    Cells cells_;
    Pen pen_;
    CursorPlan cursor_;
    bool repeated_ = false;
    bool erased_in_colour_ = false;
};

}  // namespace console
