// See frame_writer.hpp. Every choice between byte sequences is made by length, where it
// is made: cursor addressing, relative moves or rewriting cells that are there already;
// writing blanks, repeating one, or erasing them (a count of cells, to the end of the
// row, below). Only a repaint from a clear, which changes everything after it, is drawn
// both ways and the shorter kept.
#include "terminal/frame_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <tuple>

#include "text/cp437.hpp"
#include "text/pc_colours.h"

namespace console {
namespace {

// Erasing fewer blanks than this never beats writing them: "\x1b[4X" costs four bytes.
constexpr int erase_worth_trying = 4;
// The foreground every blank is kept with: a blank shows only its background, and one
// form for each lets whole rows be compared at once.
constexpr std::uint8_t blank_fg = 0;
// "\x1b[K" and "\x1b[J".
constexpr std::size_t erase_to_end_cost = 3;

std::size_t digits_of(int n) {
    std::size_t digits = 1;
    for (int v = n; v >= 10; v /= 10)
        ++digits;
    return digits;
}

void append_number(int n, std::string& out) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// A control sequence of one number, left out where it is 1, the default.
void append_csi(int n, char final, std::string& out) {
    out += "\x1b[";
    if (n != 1) append_number(n, out);
    out += final;
}

std::size_t csi_size(int n) {
    return 3 + (n != 1 ? digits_of(n) : 0);
}

// A move down by `rows` goes by line feeds where they are fewer bytes than "\x1b[nB".
bool down_by_line_feeds(int rows) {
    return static_cast<std::size_t>(rows) < csi_size(rows);
}

std::size_t down_size(int rows) {
    return down_by_line_feeds(rows) ? static_cast<std::size_t>(rows) : csi_size(rows);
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

std::size_t cursor_address_size(int row, int column) {
    return 3 + (row != 1 ? digits_of(row) : 0) + (column != 1 ? 1 + digits_of(column) : 0);
}

// The UTF-8 form of every glyph, made once at compile time: a frame is mostly glyphs.
struct Utf8Glyph {
    std::uint8_t size = 0;
    std::array<char, 4> bytes{};
};
constexpr std::array<Utf8Glyph, 256> utf8_glyphs = [] {
    std::array<Utf8Glyph, 256> table{};
    for (std::size_t b = 0; b < table.size(); ++b)
        table[b].size =
            static_cast<std::uint8_t>(encode_utf8(cp437_unicode[b], table[b].bytes.data()));
    return table;
}();

// Shows nothing but its background: a blank, code 0, and the PC's non-breaking blank.
bool blank_glyph(std::uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 255;
}

// The rows of `screen` in use: from the first to the last that shows anything apart from
// the margin around it, the cursor's row included.
struct RowsInUse {
    int first;
    int last;
};

}  // namespace

std::size_t FrameWriter::at(int row, int column) const {
    return static_cast<std::size_t>((row - 1) * columns_ + (column - 1));
}

void FrameWriter::set_terminal_size(int columns, int rows) {
    if (columns <= 0 || rows <= 0) {
        columns = Screen::max_columns;
        rows = Screen::rows;
    }
    if (columns == columns_ && rows == rows_) return;
    columns_ = columns;
    rows_ = rows;
    invalidate();
}

void FrameWriter::set_traits(const TerminalTraits& traits) {
    const bool lost_repeat = traits_.repeat && !traits.repeat && state_.repeated;
    const bool lost_erase =
        traits_.erases_in_colour && !traits.erases_in_colour && state_.erased_in_colour;
    const bool other = traits.utf8 != traits_.utf8 ||
                       traits.eight_colours != traits_.eight_colours ||
                       traits.monochrome != traits_.monochrome ||
                       traits.last_cell_scrolls != traits_.last_cell_scrolls;
    traits_ = traits;
    if (lost_repeat || lost_erase || other) invalidate();
}

void FrameWriter::invalidate() {
    state_ = State{};
}

namespace {

// `mask`: the bits of a background the terminal shows (7 on one of 8 colours).
RowsInUse rows_in_use(const Screen& screen, std::uint8_t mask) {
    const auto border = static_cast<std::uint8_t>(screen.border() & mask);
    RowsInUse in_use{screen.cursor_row(), screen.cursor_row()};
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= screen.width(); ++c) {
            const Cell& cell = screen.cell(r, c);
            if (!blank_glyph(cell.glyph) || (cell.bg & mask) != border) {
                in_use.first = std::min(in_use.first, r);
                in_use.last = std::max(in_use.last, r);
                break;
            }
        }
    }
    return in_use;
}

}  // namespace

std::optional<FrameWriter::Window> FrameWriter::window(const Screen& screen) const {
    if (columns_ < screen.width()) return std::nullopt;
    if (rows_ >= Screen::rows) return Window{};
    // A row counts as in use when it shows anything apart from the margin around it.
    const RowsInUse in_use = rows_in_use(screen, traits_.eight_colours ? 7 : 0xFF);
    if (in_use.last - in_use.first + 1 <= rows_)
        return Window{std::max(1, in_use.last - rows_ + 1), rows_};
    if (screen.scrolled())
        return Window{std::min(screen.cursor_row(), Screen::rows - rows_ + 1), rows_};
    return std::nullopt;
}

FrameWriter::Shown FrameWriter::shown_for(std::uint8_t glyph, int fg, int bg) const {
    Shown s;
    if (glyph == 0) glyph = ' ';
    s.shape = traits_.utf8 ? glyph : static_cast<std::uint8_t>(ascii_stand_in(glyph));
    if (traits_.monochrome) {
        // As a monochrome display showed colours: bright as intense, any background but
        // black as reverse video.
        s.fg = fg >= 8 ? 15 : 7;
        s.bg = bg != 0 ? 7 : 0;
    } else {
        s.fg = static_cast<std::uint8_t>(fg);
        s.bg = static_cast<std::uint8_t>(traits_.eight_colours ? bg & 7 : bg);
    }
    if (s.shape == ' ') s.fg = blank_fg;
    return s;
}

FrameWriter::Shown FrameWriter::drawn(const State& s, std::uint8_t shape) const {
    return Shown{shape, shape == ' ' ? blank_fg : s.pen_fg, s.pen_bg};
}

bool FrameWriter::rows_equal(const State& s, const Cells& want, int row) const {
    return std::memcmp(&want[at(row, 1)], &s.cells[at(row, 1)],
                       sizeof(Shown) * static_cast<std::size_t>(columns_)) == 0;
}

bool FrameWriter::same(const Shown& a, const Shown& b) const {
    // A blank shows only its background.
    return a.shape == b.shape && a.bg == b.bg && (a.shape == ' ' || a.fg == b.fg);
}

bool FrameWriter::may_erase(std::uint8_t bg) const {
    // Plain attributes erase to the terminal's own background, which monochrome uses.
    if (traits_.monochrome) return bg == 0;
    return traits_.erases_in_colour;
}

void FrameWriter::target_for(const Screen& screen, const Window& window, Target& t) const {
    const int width = screen.width();
    const Shown margin = shown_for(' ', 7, traits_.monochrome ? 0 : screen.border());
    t.cells.assign(static_cast<std::size_t>(columns_ * rows_), margin);
    const int top = window.rows == Screen::rows ? top_margin() : 0;
    const int left = left_margin(width);
    // The common case, glyphs as they are in full colour, without a look at each trait.
    const bool plain = traits_.utf8 && !traits_.monochrome && !traits_.eight_colours;
    for (int r = 1; r <= window.rows; ++r) {
        const Cell* from = &screen.cell(window.first + r - 1, 1);
        Shown* to = &t.cells[at(top + r, left + 1)];
        for (int c = 0; c < width; ++c) {
            const Cell& cell = from[c];
            if (plain) {
                const bool blank = cell.glyph == ' ' || cell.glyph == 0;
                to[c] = Shown{blank ? std::uint8_t{' '} : cell.glyph, blank ? blank_fg : cell.fg,
                              cell.bg};
            } else {
                to[c] = shown_for(cell.glyph, cell.fg, cell.bg);
            }
        }
    }
    t.cursor_row = top + screen.cursor_row() - window.first + 1;
    t.cursor_column = left + screen.cursor_column();
    t.cursor_visible = screen.cursor_visible();
}

std::vector<std::string> FrameWriter::notice_lines(const Screen& screen) const {
    // The size that shows this screen: its width by 24 rows where the rows in use fit
    // them, as most terminals open; more only for a screen that needs more.
    int rows = Screen::rows - 1;
    if (!screen.scrolled()) {
        const RowsInUse in_use = rows_in_use(screen, 0xFF);
        rows = std::max(rows, in_use.last - in_use.first + 1);
    }
    std::string text = "Please make the terminal at least ";
    for (const std::string& part :
         {std::to_string(screen.width()), std::string("x"), std::to_string(rows),
          std::string(" (now "), std::to_string(columns_), std::string("x"), std::to_string(rows_),
          std::string(")")})
        text += part;
    // Broken between words into lines as wide as the terminal, one column short of its
    // edge so that no line waits to wrap.
    const auto room = static_cast<std::size_t>(std::max(1, columns_ - 1));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size() && lines.size() < static_cast<std::size_t>(rows_)) {
        std::size_t end = std::min(text.size(), start + room);
        if (end < text.size()) {
            const std::size_t blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > start) end = blank;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
        while (start < text.size() && text[start] == ' ')
            ++start;
    }
    return lines;
}

void FrameWriter::notice_target(const Screen& screen, Target& t) const {
    t.cells.assign(static_cast<std::size_t>(columns_ * rows_), shown_for(' ', 7, 0));
    const std::vector<std::string> lines = notice_lines(screen);
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t k = 0; k < lines[i].size(); ++k)
            t.cells[at(static_cast<int>(i) + 1, static_cast<int>(k) + 1)] =
                shown_for(static_cast<std::uint8_t>(lines[i][k]), 7, 0);
    t.cursor_row = std::max<int>(1, static_cast<int>(lines.size()));
    const int end = lines.empty() ? 1 : static_cast<int>(lines.back().size()) + 1;
    t.cursor_column = std::min(columns_, end);
    t.cursor_visible = false;
}

void FrameWriter::glyph_bytes(std::uint8_t shape, std::string& out) const {
    if (traits_.utf8)
        out.append(utf8_glyphs[shape].bytes.data(), utf8_glyphs[shape].size);
    else
        out += static_cast<char>(shape);
}

std::size_t FrameWriter::glyph_size(std::uint8_t shape) const {
    return traits_.utf8 ? utf8_glyphs[shape].size : 1;
}

void FrameWriter::set_cursor(State& s, Visibility v, std::string& out) const {
    if (s.cursor == v) return;
    out += v == Visibility::shown ? "\x1b[?25h" : "\x1b[?25l";
    s.cursor = v;
}

void FrameWriter::set_pen(State& s, int fg, int bg, std::string& out) const {
    if (fg < 0) fg = s.pen_known ? s.pen_fg : 7;
    if (s.pen_known && s.pen_fg == fg && s.pen_bg == bg) return;
    std::string params;
    auto add = [&](int code) {
        if (!params.empty()) params += ';';
        params += std::to_string(code);
    };
    if (traits_.monochrome) {
        // No colour at all: plain, intense (bold) or reverse, always from a reset.
        add(0);
        if (fg >= 8) add(1);
        if (bg != 0) add(7);
    } else {
        const bool eight = traits_.eight_colours;
        auto fg_code = [&](int c) { return (eight || c < 8 ? 30 : 90) + swap_pc_ansi(c & 7); };
        auto bg_code = [&](int c) { return (eight || c < 8 ? 40 : 100) + swap_pc_ansi(c & 7); };
        const bool bold = eight && fg >= 8;
        const bool pen_bold = eight && s.pen_known && s.pen_fg >= 8;
        // Unknown attributes, or bold to be dropped where SGR 22 is not known: reset, then
        // name both colours so no default colour stays in effect.
        if (!s.pen_known || (pen_bold && !bold && !traits_.normal_intensity)) {
            add(0);
            if (bold) add(1);
            add(fg_code(fg));
            add(bg_code(bg));
        } else {
            if (bold && !pen_bold) add(1);
            if (pen_bold && !bold) add(22);
            if (fg_code(fg) != fg_code(s.pen_fg)) add(fg_code(fg));
            if (bg != s.pen_bg) add(bg_code(bg));
        }
    }
    if (!params.empty()) {
        out += "\x1b[";
        out += params;
        out += 'm';
    }
    s.pen_known = true;
    s.pen_fg = static_cast<std::uint8_t>(fg);
    s.pen_bg = static_cast<std::uint8_t>(bg);
}

FrameWriter::Move FrameWriter::plan_along(const State& s, int row, int from, int to) const {
    Move m;
    m.from = from;
    if (to == from) return m;
    if (to < from) {
        m.along = Move::Along::back;
        m.count = from - to;
        m.size = m.count <= 3 ? static_cast<std::size_t>(m.count) : csi_size(m.count);
        Move home = plan_along(s, row, 1, to);
        home.home = true;
        home.size += 1;
        return home.size < m.size ? home : m;
    }
    m.along = Move::Along::forward;
    m.count = to - from;
    m.size = csi_size(m.count);
    if (!s.pen_known || !s.valid) return m;
    // Rewriting the cells in between costs their glyphs, and is possible only where the
    // pen draws them exactly as they are.
    std::size_t rewrite = 0;
    for (int column = from; column < to; ++column) {
        const Shown& c = s.cells[at(row, column)];
        if (c.shape == 0 || c.bg != s.pen_bg || (c.shape != ' ' && c.fg != s.pen_fg)) return m;
        rewrite += glyph_size(c.shape);
        if (rewrite >= m.size) return m;
    }
    m.along = Move::Along::rewrite;
    m.size = rewrite;
    return m;
}

FrameWriter::Move FrameWriter::plan_relative(const State& s, int from_row, int from_column, int row,
                                             int column) const {
    Move m = plan_along(s, row, from_column, column);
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

FrameWriter::Move FrameWriter::plan_move(const State& s, int row, int column,
                                         bool glyph_next) const {
    Move address;
    address.how = Move::How::address;
    address.size = cursor_address_size(row, column);
    if (s.wrap_pending) {
        // The next character goes to the start of the next row by itself.
        if (glyph_next && row == s.cursor_row + 1 && column == 1) return Move{};
        // A carriage return ends the wait, at the start of the cursor's row.
        Move home = plan_relative(s, s.cursor_row, 1, row, column);
        home.wrap_home = true;
        home.size += 1;
        return home.size < address.size ? home : address;
    }
    if (!s.cursor_known) return address;
    if (s.cursor_row == row && s.cursor_column == column) return Move{};
    const Move relative = plan_relative(s, s.cursor_row, s.cursor_column, row, column);
    return relative.size < address.size ? relative : address;
}

void FrameWriter::emit_move(const State& s, const Move& m, int row, int column,
                            std::string& out) const {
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
                glyph_bytes(s.cells[at(row, c)].shape, out);
            break;
    }
}

void FrameWriter::move_to(State& s, int row, int column, std::string& out, bool glyph_next) const {
    // Most cells are drawn where the last one left the cursor: nothing to plan.
    if (s.cursor_known && !s.wrap_pending && s.cursor_row == row && s.cursor_column == column)
        return;
    emit_move(s, plan_move(s, row, column, glyph_next), row, column, out);
    s.cursor_known = true;
    s.wrap_pending = false;
    s.cursor_row = row;
    s.cursor_column = column;
}

void FrameWriter::forget_cursor(State& s) const {
    s.cursor_known = false;
    s.wrap_pending = false;
}

void FrameWriter::advance(State& s, int cells) const {
    s.cursor_column += cells;
    if (s.cursor_column <= columns_) return;
    // Past the last column the cursor waits there, to wrap with the next character. A
    // terminal said to wrap at once (`ansi`) may have the wait all the same: there the
    // cursor is unknown.
    if (s.cursor_known && s.cursor_column == columns_ + 1 && !traits_.last_cell_scrolls) {
        s.cursor_column = columns_;
        s.wrap_pending = true;
        return;
    }
    forget_cursor(s);
}

void FrameWriter::put(State& s, const Shown& cell, int row, int column, std::string& out) const {
    move_to(s, row, column, out, true);
    set_pen(s, cell.shape == ' ' ? -1 : cell.fg, cell.bg, out);
    glyph_bytes(cell.shape, out);
    s.cells[at(row, column)] = drawn(s, cell.shape);
    advance(s, 1);
}

std::size_t FrameWriter::blank_run_cost(int count, bool erase_allowed) const {
    std::size_t best = static_cast<std::size_t>(count);
    if (traits_.repeat && count > 1) best = std::min(best, 1 + csi_size(count - 1));
    if (erase_allowed) best = std::min(best, csi_size(count));
    return best;
}

void FrameWriter::write_blanks(State& s, int row, int column, int count, std::string& out) const {
    move_to(s, row, column, out, true);
    const bool repeat =
        traits_.repeat && count > 1 && 1 + csi_size(count - 1) < static_cast<std::size_t>(count);
    out += ' ';
    if (repeat)
        append_csi(count - 1, 'b', out);
    else
        out.append(static_cast<std::size_t>(count - 1), ' ');
    std::fill_n(&s.cells[at(row, column)], count, drawn(s, ' '));
    s.repeated = s.repeated || repeat;
    advance(s, count);
    // Some terminals (libvterm among them) take a repeat that stops just short of the
    // last column for one that filled it, and would wrap the next character: move anew.
    if (repeat && s.cursor_column >= columns_) forget_cursor(s);
}

// `how`: 'X' erases `count` cells, 'K' to the end of the row, 'J' to the end of the
// terminal; the cursor stays.
void FrameWriter::erase(State& s, int row, int column, int count, char how,
                        std::string& out) const {
    move_to(s, row, column, out);
    if (how == 'X') {
        append_csi(count, 'X', out);
    } else {
        out += "\x1b[";
        out += how;
    }
    const Shown blank = drawn(s, ' ');
    const std::size_t end = how == 'X'   ? at(row, column + count - 1) + 1
                            : how == 'K' ? at(row, columns_) + 1
                                         : s.cells.size();
    std::fill(s.cells.begin() + static_cast<std::ptrdiff_t>(at(row, column)),
              s.cells.begin() + static_cast<std::ptrdiff_t>(end), blank);
    s.erased_in_colour = s.erased_in_colour || !traits_.monochrome;
}

int FrameWriter::draw_glyphs(State& s, const Cells& want, int row, int column, int to,
                             std::string& out) const {
    const Shown cell = want[at(row, column)];
    put(s, cell, row, column, out);
    if (!traits_.repeat) return column + 1;
    // tmux, among others, repeats only a character of one byte: after a UTF-8 glyph the
    // rest of the run would be lost and every move after it land short.
    if (glyph_size(cell.shape) != 1) return column + 1;
    // The same cell again: a repeat covers the run up to its last changed cell.
    int last = column;
    for (int c = column + 1; c <= to && same(want[at(row, c)], cell); ++c)
        if (!same(want[at(row, c)], s.cells[at(row, c)]) && !held_back(row, c)) last = c;
    const int count = last - column;
    if (count == 0) return column + 1;
    if (csi_size(count) >= static_cast<std::size_t>(count)) return column + 1;
    append_csi(count, 'b', out);
    for (int c = column + 1; c <= last; ++c)
        s.cells[at(row, c)] = drawn(s, cell.shape);
    s.repeated = true;
    advance(s, count);
    // As after any repeat that ends at the last column or just short of it.
    if (s.cursor_column >= columns_) forget_cursor(s);
    return last + 1;
}

int FrameWriter::draw_blanks(State& s, const Cells& want, int row, int column, int to,
                             std::string& out) const {
    const std::uint8_t bg = want[at(row, column)].bg;
    int last = column;
    for (int c = column + 1; c <= to && want[at(row, c)].shape == ' ' && want[at(row, c)].bg == bg;
         ++c)
        if (!settled(s, want, row, c)) last = c;
    const int count = last - column + 1;
    if (!may_erase(bg) || count < erase_worth_trying)
        return draw_glyphs(s, want, row, column, to, out);
    // Erasing leaves the cursor where it was, writing moves it on: each way is counted
    // with its move on to the next change, if that is on this stretch.
    int next = last + 1;
    while (next <= to && settled(s, want, row, next))
        ++next;
    std::size_t written = blank_run_cost(count, false);
    std::size_t erased = csi_size(count);
    if (next <= to) {
        const std::size_t on = plan_along(s, row, last + 1, next).size;
        written += on;
        erased += std::min(csi_size(next - column), static_cast<std::size_t>(count) + on);
    }
    set_pen(s, -1, bg, out);
    if (erased < written)
        erase(s, row, column, count, 'X', out);
    else
        write_blanks(s, row, column, count, out);
    return last + 1;
}

bool FrameWriter::held_back(int row, int column) const {
    // Written there, the last cell would scroll a terminal that wraps at once.
    return traits_.last_cell_scrolls && row == rows_ && column == columns_;
}

bool FrameWriter::settled(const State& s, const Cells& want, int row, int column) const {
    return held_back(row, column) || same(want[at(row, column)], s.cells[at(row, column)]);
}

void FrameWriter::draw_span(State& s, const Cells& want, int row, int from, int to,
                            std::string& out) const {
    for (int c = from; c <= to;) {
        if (settled(s, want, row, c))
            ++c;
        else if (want[at(row, c)].shape == ' ')
            c = draw_blanks(s, want, row, c, to, out);
        else
            c = draw_glyphs(s, want, row, c, to, out);
    }
}

bool FrameWriter::unsettled_stretch(const State& s, const Cells& want, int row, int from,
                                    int& first, int& last) const {
    first = from;
    while (first <= columns_ && settled(s, want, row, first))
        ++first;
    if (first > columns_) return false;
    last = columns_;
    while (settled(s, want, row, last))
        --last;
    return true;
}

void FrameWriter::draw_row(State& s, const Cells& want, int row, int from, std::string& out) const {
    if (from == 1 && rows_equal(s, want, row)) return;
    // The row's tail of blanks in one background, which one erase may clear.
    const Shown& last = want[at(row, columns_)];
    int tail = columns_ + 1;
    if (last.shape == ' ' && may_erase(last.bg))
        while (tail > 1 && want[at(row, tail - 1)].shape == ' ' &&
               want[at(row, tail - 1)].bg == last.bg)
            --tail;
    draw_span(s, want, row, from, tail - 1, out);
    int c = 0;
    int end = 0;
    if (!unsettled_stretch(s, want, row, std::max(from, tail), c, end)) return;
    if (erase_to_end_cost < blank_run_cost(end - c + 1, true)) {
        set_pen(s, -1, last.bg, out);
        erase(s, row, c, 0, 'K', out);
    } else {
        draw_span(s, want, row, c, columns_, out);
    }
}

void FrameWriter::draw_rows(State& s, const Cells& want, std::string& out) const {
    // Where the blanks in one background begin that run to the end: one erase below may
    // clear them all.
    const Shown& last = want[at(rows_, columns_)];
    int tail_row = rows_ + 1;
    int tail_column = 1;
    if (last.shape == ' ' && may_erase(last.bg)) {
        bool blank = true;
        for (int r = rows_; r >= 1 && blank; --r) {
            for (int c = columns_; c >= 1 && blank; --c) {
                const Shown& cell = want[at(r, c)];
                blank = cell.shape == ' ' && cell.bg == last.bg;
                if (blank) {
                    tail_row = r;
                    tail_column = c;
                }
            }
        }
    }
    for (int r = 1; r < tail_row; ++r)
        draw_row(s, want, r, 1, out);
    if (tail_row > rows_) return;
    draw_span(s, want, tail_row, 1, tail_column - 1, out);
    // The first change in the tail, from where both ways go.
    int row = tail_row;
    int column = tail_column;
    while (settled(s, want, row, column)) {
        if (++column > columns_) {
            column = 1;
            if (++row > rows_) return;
        }
    }
    // Written row by row: each row's changed stretch, reached from the one before.
    std::size_t written = 0;
    int at_row = row;
    int at_column = column;
    for (int r = row; r <= rows_; ++r) {
        if (r != row && rows_equal(s, want, r)) continue;
        int first = 0;
        int end = 0;
        if (!unsettled_stretch(s, want, r, r == row ? column : 1, first, end)) continue;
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
        set_pen(s, -1, last.bg, out);
        erase(s, row, column, 0, 'J', out);
        return;
    }
    draw_row(s, want, row, column, out);
    for (int r = row + 1; r <= rows_; ++r)
        draw_row(s, want, r, 1, out);
}

void FrameWriter::draw_last_cell(State& s, const Cells& want, std::string& out) const {
    if (!traits_.last_cell_scrolls) return;
    const std::size_t corner = at(rows_, columns_);
    const Shown& cell = want[corner];
    if (same(cell, s.cells[corner])) return;
    if (cell.shape == ' ' && may_erase(cell.bg)) {
        set_pen(s, -1, cell.bg, out);
        erase(s, rows_, columns_, 0, 'K', out);
        return;
    }
    if (columns_ < 2) return;
    // Written one column short of the corner, then pushed into it by inserting a blank
    // before it, which its own cell then covers: nothing is written into the corner.
    put(s, cell, rows_, columns_ - 1, out);
    out += '\b';
    out += "\x1b[@";
    s.cursor_column = columns_ - 1;
    s.cells[corner] = s.cells[corner - 1];
    s.cells[corner - 1] = Shown{0, 0, 0xFF};
    put(s, want[corner - 1], rows_, columns_ - 1, out);
}

void FrameWriter::clear(State& s, const Cells& want, std::string& out) const {
    s.valid = true;
    // The background most blanks want, if the terminal erases to it: the clear paints them.
    // Counted by runs: a wanted cell's background is a palette number.
    std::array<int, 16> blanks{};
    std::uint8_t run_bg = 0;
    int run = 0;
    for (const Shown& cell : want) {
        if (cell.shape != ' ') continue;
        if (cell.bg == run_bg) {
            ++run;
            continue;
        }
        blanks[run_bg & 15] += run;
        run_bg = cell.bg;
        run = 1;
    }
    blanks[run_bg & 15] += run;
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
        s.pen_known = false;
        if (s.wrap_pending) forget_cursor(s);
        s.cells.assign(want.size(), Shown{0, 0, 0xFF});
        return;
    }
    // The pen that clears carries the first foreground drawn, saving one colour change.
    int first_fg = traits_.monochrome ? 7 : -1;
    for (const Shown& cell : want) {
        if (first_fg >= 0) break;
        if (cell.shape != ' ')
            first_fg = cell.fg;
        else if (cell.bg != bg)
            break;
    }
    set_pen(s, first_fg, bg, out);
    // Erasing takes the background in effect (xterm, VTE, tmux and libvterm do so).
    out += "\x1b[2J";
    // Whether a clear ends a wait to wrap differs between terminals.
    if (s.wrap_pending) forget_cursor(s);
    s.cells.assign(want.size(), drawn(s, ' '));
    s.erased_in_colour = s.erased_in_colour || !traits_.monochrome;
}

void FrameWriter::draw(State& s, const Target& want, bool clear_first, std::string& out) const {
    if (!want.cursor_visible) set_cursor(s, Visibility::hidden, out);
    if (clear_first) clear(s, want.cells, out);
    draw_rows(s, want.cells, out);
    draw_last_cell(s, want.cells, out);
    // Hidden or not, the terminal's cursor rests where the model's does, as the old
    // screen's did; it costs nothing when the last cell written is just before it.
    move_to(s, want.cursor_row, want.cursor_column, out);
    if (want.cursor_visible) set_cursor(s, Visibility::shown, out);
}

void FrameWriter::frame(const Screen& screen, std::string& out) {
    const std::optional<Window> shown = window(screen);
    Target& want = want_;
    if (shown)
        target_for(screen, *shown, want);
    else
        notice_target(screen, want);
    if (!state_.valid) {
        draw(state_, want, true, out);
        return;
    }
    // A repaint from a clear needs only the pen, the cursor and its visibility as they
    // are now, not the cells: those are kept, rather than a copy of the whole state.
    const State& s = state_;
    // Nothing changed: no byte at all, without a look at each cell's way.
    const Visibility visibility = want.cursor_visible ? Visibility::shown : Visibility::hidden;
    if (s.cursor_known && !s.wrap_pending && s.cursor_row == want.cursor_row &&
        s.cursor_column == want.cursor_column && s.cursor == visibility &&
        std::memcmp(want.cells.data(), s.cells.data(), sizeof(Shown) * want.cells.size()) == 0)
        return;
    const auto pen = std::tuple(s.pen_known, s.pen_fg, s.pen_bg);
    const auto cursor =
        std::tuple(s.cursor_known, s.wrap_pending, s.cursor_row, s.cursor_column, s.cursor);
    const auto used = std::tuple(s.repeated, s.erased_in_colour);
    std::string bytes;
    draw(state_, want, false, bytes);
    // When most of the terminal changed, clearing first can be shorter.
    constexpr std::size_t worth_trying_clear = 64;
    if (bytes.size() > worth_trying_clear) {
        State cleared;
        std::tie(cleared.pen_known, cleared.pen_fg, cleared.pen_bg) = pen;
        std::tie(cleared.cursor_known, cleared.wrap_pending, cleared.cursor_row,
                 cleared.cursor_column, cleared.cursor) = cursor;
        std::tie(cleared.repeated, cleared.erased_in_colour) = used;
        std::string clear_bytes;
        draw(cleared, want, true, clear_bytes);
        if (clear_bytes.size() < bytes.size()) {
            state_ = std::move(cleared);
            bytes.swap(clear_bytes);
        }
    }
    out += bytes;
}

}  // namespace console
