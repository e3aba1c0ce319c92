// See cursor_plan.hpp.
#include "terminal/cursor_plan.hpp"

#include <cstdint>

#include "terminal/sequences.hpp"

namespace console {
namespace {

// A move down by `rows` goes by line feeds where they are fewer bytes than "\x1b[nB".
bool down_by_line_feeds(int rows) {
    return static_cast<std::size_t>(rows) < csi_size(rows);
}

void append_cursor_address(int row, int column, std::string& out) {
    out += "\x1b[";
    if (row != 1) append_number(row, out);
    if (column != 1) {
        out += ';';
        append_number(column, out);
    }
    out += 'H';
}

// A way to bring the cursor somewhere, chosen by its length before a byte is made.
struct Move {
    enum class How : std::uint8_t { address, relative };
    // Along the row: back, forward, or by writing cells that are there already (only
    // where the pen leaves them as they are).
    enum class Along : std::uint8_t { stay, back, forward, rewrite };
    How how = How::relative;
    bool wrap_home = false;  // a carriage return first, ending a wait to wrap
    int down = 0;            // rows, negative for up
    bool home = false;       // a carriage return after the rows, then along from column 1
    Along along = Along::stay;
    int from = 0;   // the column the move along the row starts from
    int count = 0;  // columns along the row
    std::size_t size = 0;
};

// What a move may pass over: the cells shown, the pen they would be written in again.
struct Ground {
    const Grid& grid;
    const Cells& cells;
    const Pen& pen;
    bool utf8;
};

Move plan_along(const Ground& g, int row, int from, int to) {
    Move m;
    m.from = from;
    if (to == from) return m;
    if (to < from) {
        m.along = Move::Along::back;
        m.count = from - to;
        m.size = m.count <= 3 ? static_cast<std::size_t>(m.count) : csi_size(m.count);
        Move home = plan_along(g, row, 1, to);
        home.home = true;
        home.size += 1;
        return home.size < m.size ? home : m;
    }
    m.along = Move::Along::forward;
    m.count = to - from;
    m.size = csi_size(m.count);
    if (!g.pen.known || g.cells.empty()) return m;
    // Rewriting the cells in between costs their glyphs, and is possible only where the
    // pen draws them exactly as they are.
    std::size_t rewrite = 0;
    for (int column = from; column < to; ++column) {
        const Shown& c = g.cells[g.grid.at(row, column)];
        if (c.shape == 0 || c.bg != g.pen.bg || (c.shape != ' ' && c.fg != g.pen.fg)) return m;
        rewrite += glyph_size(c.shape, g.utf8);
        if (rewrite >= m.size) return m;
    }
    m.along = Move::Along::rewrite;
    m.size = rewrite;
    return m;
}

Move plan_relative(const Ground& g, int from_row, int from_column, int row, int column) {
    Move m = plan_along(g, row, from_column, column);
    m.how = Move::How::relative;
    m.down = row - from_row;
    if (m.down > 0)
        m.size += down_size(m.down);
    else if (m.down == -1)
        m.size += 2;
    else if (m.down < 0)
        m.size += csi_size(-m.down);
    return m;
}

Move plan_move(const Ground& g, const CursorPlan& cursor, int row, int column, bool glyph_next) {
    Move address;
    address.how = Move::How::address;
    address.size = cursor_address_size(row, column);
    if (cursor.wrap_pending()) {
        // The next character goes to the start of the next row by itself.
        if (glyph_next && row == cursor.row() + 1 && column == 1) return Move{};
        // A carriage return ends the wait, at the start of the cursor's row.
        Move home = plan_relative(g, cursor.row(), 1, row, column);
        home.wrap_home = true;
        home.size += 1;
        return home.size < address.size ? home : address;
    }
    if (!cursor.known()) return address;
    if (cursor.row() == row && cursor.column() == column) return Move{};
    const Move relative = plan_relative(g, cursor.row(), cursor.column(), row, column);
    return relative.size < address.size ? relative : address;
}

void emit_move(const Ground& g, const Move& m, int row, int column, std::string& out) {
    if (m.how == Move::How::address) {
        append_cursor_address(row, column, out);
        return;
    }
    if (m.wrap_home) out += '\r';
    // A line feed below the last row would scroll, a reverse index above the first;
    // `row` exists, so neither can.
    if (m.down > 0 && down_by_line_feeds(m.down))
        out.append(static_cast<std::size_t>(m.down), '\n');
    else if (m.down > 0)
        append_csi(m.down, 'B', out);
    else if (m.down == -1)
        out += "\x1bM";
    else if (m.down < 0)
        append_csi(-m.down, 'A', out);
    int from = m.from;
    if (m.home) {
        out += '\r';
        from = 1;
    }
    switch (m.along) {
        case Move::Along::stay:
            break;
        case Move::Along::back:
            if (m.count <= 3)
                out.append(static_cast<std::size_t>(m.count), '\b');
            else
                append_csi(m.count, 'D', out);
            break;
        case Move::Along::forward:
            append_csi(m.count, 'C', out);
            break;
        case Move::Along::rewrite:
            for (int c = from; c < from + m.count; ++c)
                append_glyph(g.cells[g.grid.at(row, c)].shape, g.utf8, out);
            break;
    }
}

}  // namespace

std::size_t down_size(int rows) {
    return down_by_line_feeds(rows) ? static_cast<std::size_t>(rows) : csi_size(rows);
}

std::size_t cursor_address_size(int row, int column) {
    return 3 + (row != 1 ? digits_of(row) : 0) + (column != 1 ? 1 + digits_of(column) : 0);
}

void CursorPlan::move_to(const Cells& cells, const Pen& pen, int row, int column, std::string& out,
                         bool glyph_next) {
    // Most cells are drawn where the last one left the cursor: nothing to plan.
    if (rests_at(row, column)) return;
    const Ground ground{*grid_, cells, pen, traits_->utf8};
    emit_move(ground, plan_move(ground, *this, row, column, glyph_next), row, column, out);
    known_ = true;
    wrap_pending_ = false;
    row_ = row;
    column_ = column;
}

std::size_t CursorPlan::along_size(const Cells& cells, const Pen& pen, int row, int from,
                                   int to) const {
    return plan_along(Ground{*grid_, cells, pen, traits_->utf8}, row, from, to).size;
}

void CursorPlan::advance(int cells) {
    column_ += cells;
    if (column_ <= grid_->columns) return;
    // Past the last column the cursor waits there, to wrap with the next character. A
    // terminal said to wrap at once (`ansi`) may have the wait all the same: there the
    // cursor is unknown.
    if (known_ && column_ == grid_->columns + 1 && !traits_->last_cell_scrolls) {
        column_ = grid_->columns;
        wrap_pending_ = true;
        return;
    }
    forget();
}

void CursorPlan::show(Visibility visibility, std::string& out) {
    if (visibility_ == visibility) return;
    out += visibility == Visibility::shown ? "\x1b[?25h" : "\x1b[?25l";
    visibility_ = visibility;
}

}  // namespace console
