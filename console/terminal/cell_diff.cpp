// See cell_diff.hpp.
#include "terminal/cell_diff.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "terminal/sequences.hpp"
#include "text/pc_colours.h"

namespace console {
namespace {

// Erasing fewer blanks than this never beats writing them: "\x1b[4X" costs four bytes.
constexpr int erase_worth_trying = 4;
// "\x1b[K" and "\x1b[J".
constexpr std::size_t erase_to_end_cost = 3;

bool same(const Shown& a, const Shown& b) {
    // A blank shows only its background.
    return a.shape == b.shape && a.bg == b.bg && (a.shape == ' ' || a.fg == b.fg);
}

}  // namespace

CellDiff CellDiff::without_cells() const {
    CellDiff fresh(*grid_, *traits_);
    fresh.pen_ = pen_;
    fresh.cursor_ = cursor_;
    fresh.repeated_ = repeated_;
    fresh.erased_in_colour_ = erased_in_colour_;
    return fresh;
}

bool CellDiff::shows(const Target& want) const {
    const auto visibility =
        want.cursor_visible ? CursorPlan::Visibility::shown : CursorPlan::Visibility::hidden;
    return valid_ && cursor_.rests_at(want.cursor_row, want.cursor_column) &&
           cursor_.visibility() == visibility && want.cells.size() == cells_.size() &&
           std::memcmp(want.cells.data(), cells_.data(), sizeof(Shown) * want.cells.size()) == 0;
}

Shown CellDiff::drawn(std::uint8_t shape) const {
    return Shown{shape, shape == ' ' ? blank_fg : pen_.fg, pen_.bg};
}

bool CellDiff::rows_equal(const Cells& want, int row) const {
    return std::memcmp(&want[grid_->at(row, 1)], &cells_[grid_->at(row, 1)],
                       sizeof(Shown) * static_cast<std::size_t>(grid_->columns)) == 0;
}

bool CellDiff::may_erase(std::uint8_t bg) const {
    // Plain attributes erase to the terminal's own background, which monochrome uses.
    if (traits_->monochrome) return bg == 0;
    return traits_->erases_in_colour;
}

void CellDiff::set_pen(int fg, int bg, std::string& out) {
    if (fg < 0) fg = pen_.known ? pen_.fg : 7;
    if (pen_.known && pen_.fg == fg && pen_.bg == bg) return;
    std::string params;
    auto add = [&](int code) {
        if (!params.empty()) params += ';';
        params += std::to_string(code);
    };
    if (traits_->monochrome) {
        // No colour at all: plain, intense (bold) or reverse, always from a reset.
        add(0);
        if (fg >= 8) add(1);
        if (bg != 0) add(7);
    } else {
        const bool eight = traits_->eight_colours;
        auto fg_code = [&](int c) { return (eight || c < 8 ? 30 : 90) + swap_pc_ansi(c & 7); };
        auto bg_code = [&](int c) { return (eight || c < 8 ? 40 : 100) + swap_pc_ansi(c & 7); };
        const bool bold = eight && fg >= 8;
        const bool pen_bold = eight && pen_.known && pen_.fg >= 8;
        // Unknown attributes, or bold to be dropped where SGR 22 is not known: reset, then
        // name both colours so no default colour stays in effect.
        if (!pen_.known || (pen_bold && !bold && !traits_->normal_intensity)) {
            add(0);
            if (bold) add(1);
            add(fg_code(fg));
            add(bg_code(bg));
        } else {
            if (bold && !pen_bold) add(1);
            if (pen_bold && !bold) add(22);
            if (fg_code(fg) != fg_code(pen_.fg)) add(fg_code(fg));
            if (bg != pen_.bg) add(bg_code(bg));
        }
    }
    if (!params.empty()) {
        out += "\x1b[";
        out += params;
        out += 'm';
    }
    pen_.known = true;
    pen_.fg = static_cast<std::uint8_t>(fg);
    pen_.bg = static_cast<std::uint8_t>(bg);
}

void CellDiff::put(const Shown& cell, int row, int column, std::string& out) {
    move_to(row, column, out, true);
    set_pen(cell.shape == ' ' ? -1 : cell.fg, cell.bg, out);
    append_glyph(cell.shape, traits_->utf8, out);
    cells_[grid_->at(row, column)] = drawn(cell.shape);
    cursor_.advance(1);
}

std::size_t CellDiff::blank_run_cost(int count, bool erase_allowed) const {
    std::size_t best = static_cast<std::size_t>(count);
    if (traits_->repeat && count > 1) best = std::min(best, 1 + csi_size(count - 1));
    if (erase_allowed) best = std::min(best, csi_size(count));
    return best;
}

void CellDiff::write_blanks(int row, int column, int count, std::string& out) {
    move_to(row, column, out, true);
    const bool repeat =
        traits_->repeat && count > 1 && 1 + csi_size(count - 1) < static_cast<std::size_t>(count);
    out += ' ';
    if (repeat)
        append_csi(count - 1, 'b', out);
    else
        out.append(static_cast<std::size_t>(count - 1), ' ');
    std::fill_n(&cells_[grid_->at(row, column)], count, drawn(' '));
    repeated_ = repeated_ || repeat;
    cursor_.advance(count);
    // Some terminals (libvterm among them) take a repeat that stops just short of the
    // last column for one that filled it, and would wrap the next character: move anew.
    if (repeat && cursor_.column() >= grid_->columns) cursor_.forget();
}

// `how`: 'X' erases `count` cells, 'K' to the end of the row, 'J' to the end of the
// terminal; the cursor stays.
void CellDiff::erase(int row, int column, int count, char how, std::string& out) {
    move_to(row, column, out);
    if (how == 'X') {
        append_csi(count, 'X', out);
    } else {
        out += "\x1b[";
        out += how;
    }
    const Shown blank = drawn(' ');
    const std::size_t end = how == 'X'   ? grid_->at(row, column + count - 1) + 1
                            : how == 'K' ? grid_->at(row, grid_->columns) + 1
                                         : cells_.size();
    std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(grid_->at(row, column)),
              cells_.begin() + static_cast<std::ptrdiff_t>(end), blank);
    erased_in_colour_ = erased_in_colour_ || !traits_->monochrome;
}

int CellDiff::draw_glyphs(const Cells& want, int row, int column, int to, std::string& out) {
    const Shown cell = want[grid_->at(row, column)];
    put(cell, row, column, out);
    if (!traits_->repeat) return write_on(want, row, column + 1, to, out);
    // tmux, among others, repeats only a character of one byte: after a UTF-8 glyph the
    // rest of the run would be lost and every move after it land short.
    if (glyph_size(cell.shape, traits_->utf8) != 1) return column + 1;
    // The same cell again: a repeat covers the run up to its last changed cell.
    int last = column;
    for (int c = column + 1; c <= to && same(want[grid_->at(row, c)], cell); ++c)
        if (!same(want[grid_->at(row, c)], cells_[grid_->at(row, c)]) && !held_back(row, c))
            last = c;
    const int count = last - column;
    if (count == 0) return column + 1;
    if (csi_size(count) >= static_cast<std::size_t>(count)) return column + 1;
    append_csi(count, 'b', out);
    for (int c = column + 1; c <= last; ++c)
        cells_[grid_->at(row, c)] = drawn(cell.shape);
    repeated_ = true;
    cursor_.advance(count);
    // As after any repeat that ends at the last column or just short of it.
    if (cursor_.column() >= grid_->columns) cursor_.forget();
    return last + 1;
}

int CellDiff::write_on(const Cells& want, int row, int column, int to, std::string& out) {
    for (; column <= to; ++column) {
        const Shown& cell = want[grid_->at(row, column)];
        if (cell.shape == ' ' || cell.fg != pen_.fg || cell.bg != pen_.bg ||
            settled(want, row, column) || !cursor_.rests_at(row, column))
            break;
        append_glyph(cell.shape, traits_->utf8, out);
        cells_[grid_->at(row, column)] = drawn(cell.shape);
        cursor_.advance(1);
    }
    return column;
}

int CellDiff::draw_blanks(const Cells& want, int row, int column, int to, std::string& out) {
    const std::uint8_t bg = want[grid_->at(row, column)].bg;
    int last = column;
    for (int c = column + 1;
         c <= to && want[grid_->at(row, c)].shape == ' ' && want[grid_->at(row, c)].bg == bg; ++c)
        if (!settled(want, row, c)) last = c;
    const int count = last - column + 1;
    if (!may_erase(bg) || count < erase_worth_trying)
        return draw_glyphs(want, row, column, to, out);
    // Erasing leaves the cursor where it was, writing moves it on: each way is counted
    // with its move on to the next change, if that is on this stretch.
    int next = last + 1;
    while (next <= to && settled(want, row, next))
        ++next;
    std::size_t written = blank_run_cost(count, false);
    std::size_t erased = csi_size(count);
    if (next <= to) {
        const std::size_t on = cursor_.along_size(cells_, pen_, row, last + 1, next);
        written += on;
        erased += std::min(csi_size(next - column), static_cast<std::size_t>(count) + on);
    }
    set_pen(-1, bg, out);
    if (erased < written)
        erase(row, column, count, 'X', out);
    else
        write_blanks(row, column, count, out);
    return last + 1;
}

bool CellDiff::held_back(int row, int column) const {
    // Written there, the last cell would scroll a terminal that wraps at once.
    return traits_->last_cell_scrolls && row == grid_->rows && column == grid_->columns;
}

bool CellDiff::settled(const Cells& want, int row, int column) const {
    return held_back(row, column) ||
           same(want[grid_->at(row, column)], cells_[grid_->at(row, column)]);
}

void CellDiff::draw_span(const Cells& want, int row, int from, int to, std::string& out) {
    for (int c = from; c <= to;) {
        if (settled(want, row, c))
            ++c;
        else if (want[grid_->at(row, c)].shape == ' ')
            c = draw_blanks(want, row, c, to, out);
        else
            c = draw_glyphs(want, row, c, to, out);
    }
}

bool CellDiff::unsettled_stretch(const Cells& want, int row, int from, int& first,
                                 int& last) const {
    first = from;
    while (first <= grid_->columns && settled(want, row, first))
        ++first;
    if (first > grid_->columns) return false;
    last = grid_->columns;
    while (settled(want, row, last))
        --last;
    return true;
}

void CellDiff::draw_row(const Cells& want, int row, int from, std::string& out) {
    if (from == 1 && rows_equal(want, row)) return;
    const int columns = grid_->columns;
    // The row's tail of blanks in one background, which one erase may clear.
    const Shown& last = want[grid_->at(row, columns)];
    int tail = columns + 1;
    if (last.shape == ' ' && may_erase(last.bg))
        while (tail > 1 && want[grid_->at(row, tail - 1)].shape == ' ' &&
               want[grid_->at(row, tail - 1)].bg == last.bg)
            --tail;
    draw_span(want, row, from, tail - 1, out);
    int c = 0;
    int end = 0;
    if (!unsettled_stretch(want, row, std::max(from, tail), c, end)) return;
    if (erase_to_end_cost < blank_run_cost(end - c + 1, true)) {
        set_pen(-1, last.bg, out);
        erase(row, c, 0, 'K', out);
    } else {
        draw_span(want, row, c, columns, out);
    }
}

void CellDiff::draw_rows(const Cells& want, std::string& out) {
    const int rows = grid_->rows;
    const int columns = grid_->columns;
    // Where the blanks in one background begin that run to the end: one erase below may
    // clear them all.
    const Shown& last = want[grid_->at(rows, columns)];
    int tail_row = rows + 1;
    int tail_column = 1;
    if (last.shape == ' ' && may_erase(last.bg)) {
        bool blank = true;
        for (int r = rows; r >= 1 && blank; --r) {
            for (int c = columns; c >= 1 && blank; --c) {
                const Shown& cell = want[grid_->at(r, c)];
                blank = cell.shape == ' ' && cell.bg == last.bg;
                if (blank) {
                    tail_row = r;
                    tail_column = c;
                }
            }
        }
    }
    for (int r = 1; r < tail_row; ++r)
        draw_row(want, r, 1, out);
    if (tail_row > rows) return;
    draw_span(want, tail_row, 1, tail_column - 1, out);
    // The first change in the tail, from where both ways go.
    int row = tail_row;
    int column = tail_column;
    while (settled(want, row, column)) {
        if (++column > columns) {
            column = 1;
            if (++row > rows) return;
        }
    }
    // Written row by row: each row's changed stretch, reached from the one before.
    std::size_t written = 0;
    int at_row = row;
    int at_column = column;
    for (int r = row; r <= rows; ++r) {
        if (r != row && rows_equal(want, r)) continue;
        int first = 0;
        int end = 0;
        if (!unsettled_stretch(want, r, r == row ? column : 1, first, end)) continue;
        if (r != at_row) {
            const std::size_t down = down_size(r - at_row);
            const std::size_t across = first == at_column ? 0
                                       : first == 1       ? 1
                                                          : csi_size(std::abs(first - at_column));
            written += std::min(down + across, cursor_address_size(r, first));
        }
        const std::size_t stretch = blank_run_cost(end - first + 1, true);
        written += std::min(erase_to_end_cost, stretch);
        at_row = r;
        at_column = stretch < erase_to_end_cost ? end + 1 : first;
    }
    if (erase_to_end_cost < written) {
        set_pen(-1, last.bg, out);
        erase(row, column, 0, 'J', out);
        return;
    }
    draw_row(want, row, column, out);
    for (int r = row + 1; r <= rows; ++r)
        draw_row(want, r, 1, out);
}

void CellDiff::draw_last_cell(const Cells& want, std::string& out) {
    if (!traits_->last_cell_scrolls) return;
    const int rows = grid_->rows;
    const int columns = grid_->columns;
    const std::size_t corner = grid_->at(rows, columns);
    const Shown& cell = want[corner];
    if (same(cell, cells_[corner])) return;
    if (cell.shape == ' ' && may_erase(cell.bg)) {
        set_pen(-1, cell.bg, out);
        erase(rows, columns, 0, 'K', out);
        return;
    }
    if (columns < 2) return;
    // Written one column short of the corner, then pushed into it by inserting a blank
    // before it, which its own cell then covers: nothing is written into the corner.
    put(cell, rows, columns - 1, out);
    out += '\b';
    out += "\x1b[@";
    cursor_.stepped_back();
    cells_[corner] = cells_[corner - 1];
    cells_[corner - 1] = Shown{0, 0, 0xFF};
    put(want[corner - 1], rows, columns - 1, out);
}

void CellDiff::clear(const Cells& want, std::string& out) {
    valid_ = true;
    // The background most blanks want, if the terminal erases to it: the clear paints them.
    // A wanted cell's background is a palette number.
    std::array<int, 16> blanks{};
    for (const Shown& cell : want)
        blanks[cell.bg & 15] += cell.shape == ' ' ? 1 : 0;
    int bg = -1;
    for (int c = 0; c < 16; ++c)
        if (blanks[static_cast<std::size_t>(c)] > 0 && may_erase(static_cast<std::uint8_t>(c)) &&
            (bg < 0 || blanks[static_cast<std::size_t>(c)] > blanks[static_cast<std::size_t>(bg)]))
            bg = c;
    if (bg < 0) {
        // The terminal erases to a colour of its own: plain attributes for the clear, then
        // every cell written in its colour. A cell no glyph is drawn as (code 0) stands for
        // one that shows nothing known yet.
        out += "\x1b[0m\x1b[2J";
        pen_.known = false;
        cursor_.cleared();
        cells_.assign(want.size(), Shown{0, 0, 0xFF});
        return;
    }
    // The pen that clears carries the first foreground drawn, saving one colour change.
    int first_fg = traits_->monochrome ? 7 : -1;
    for (const Shown& cell : want) {
        if (first_fg >= 0) break;
        if (cell.shape != ' ')
            first_fg = cell.fg;
        else if (cell.bg != bg)
            break;
    }
    set_pen(first_fg, bg, out);
    // Erasing takes the background in effect (xterm, VTE, tmux and libvterm do so).
    out += "\x1b[2J";
    cursor_.cleared();
    cells_.assign(want.size(), drawn(' '));
    erased_in_colour_ = erased_in_colour_ || !traits_->monochrome;
}

void CellDiff::draw(const Target& want, bool clear_first, std::string& out) {
    if (!want.cursor_visible) cursor_.show(CursorPlan::Visibility::hidden, out);
    if (clear_first) clear(want.cells, out);
    draw_rows(want.cells, out);
    draw_last_cell(want.cells, out);
    // Hidden or not, the terminal's cursor rests where the model's does, as the old
    // screen's did; it costs nothing when the last cell written is just before it.
    move_to(want.cursor_row, want.cursor_column, out);
    if (want.cursor_visible) cursor_.show(CursorPlan::Visibility::shown, out);
}

}  // namespace console
