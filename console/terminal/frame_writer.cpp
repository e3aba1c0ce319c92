// See frame_writer.hpp. Every choice between byte sequences is made by length: cursor
// addressing, relative moves or rewriting cells that are there already; writing blanks
// or erasing them (to the end of the row, below, or a count of cells); writing a run of
// one character or repeating it. Where one choice changes what follows, both are tried
// on a copy of the state and the shorter kept.
#include "terminal/frame_writer.hpp"

#include <algorithm>
#include <cassert>
#include <tuple>

#include "text/cp437.hpp"
#include "text/pc_colours.h"

namespace console {
namespace {

// Erasing fewer blanks than this never beats writing them: "\x1b[4X" costs four bytes.
constexpr int erase_worth_trying = 4;

std::string csi(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    s += final;
    return s;
}

std::string cursor_address(int row, int column) {
    std::string s = "\x1b[";
    if (row != 1) s += std::to_string(row);
    if (column != 1) {
        s += ';';
        s += std::to_string(column);
    }
    s += 'H';
    return s;
}

// Of two ways to the same cells, keeps the one of fewer bytes (the second on a tie):
// `s` becomes what that way leaves the terminal showing, and its bytes go to `out`.
template <class State>
void keep_shorter(State& s, std::string& out, const State& first, const std::string& first_bytes,
                  const State& second, const std::string& second_bytes) {
    const bool take_first = first_bytes.size() < second_bytes.size();
    s = take_first ? first : second;
    out += take_first ? first_bytes : second_bytes;
}

// Index of a cell by window row and screen column, both from 1.
std::size_t at(int row, int column) {
    return static_cast<std::size_t>((row - 1) * Screen::max_columns + (column - 1));
}

// Shows nothing but its background: a blank, code 0, and the PC's non-breaking blank.
bool blank_glyph(std::uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 255;
}

}  // namespace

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

void FrameWriter::invalidate() {
    state_ = State{};
    notice_.clear();
}

std::optional<FrameWriter::Window> FrameWriter::window(const Screen& screen) const {
    if (columns_ < screen.width()) return std::nullopt;
    if (rows_ >= Screen::rows) return Window{};
    // A row counts as in use when it shows anything apart from the margin around it.
    const std::uint8_t border = shown_border(screen);
    int first = screen.cursor_row();
    int last = first;
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= screen.width(); ++c) {
            const Cell& cell = screen.cell(r, c);
            if (!blank_glyph(cell.glyph) || shown_for(cell).bg != border) {
                first = std::min(first, r);
                last = std::max(last, r);
                break;
            }
        }
    }
    if (last - first + 1 <= rows_) return Window{std::max(1, last - rows_ + 1), rows_};
    if (screen.scrolled())
        return Window{std::min(screen.cursor_row(), Screen::rows - rows_ + 1), rows_};
    return std::nullopt;
}

FrameWriter::Shown FrameWriter::shown_for(const Cell& cell) const {
    Shown s;
    if (traits_.utf8)
        s.shape = cell.glyph == 0 ? ' ' : cell.glyph;
    else
        s.shape = static_cast<std::uint8_t>(ascii_stand_in(cell.glyph));
    s.fg = cell.fg;
    s.bg = traits_.eight_colours ? static_cast<std::uint8_t>(cell.bg & 7) : cell.bg;
    return s;
}

std::uint8_t FrameWriter::shown_border(const Screen& screen) const {
    const int border = traits_.eight_colours ? screen.border() & 7 : screen.border();
    return static_cast<std::uint8_t>(border);
}

bool FrameWriter::same(const Shown& a, const Shown& b) const {
    // A blank shows only its background.
    return a.shape == b.shape && a.bg == b.bg && (a.shape == ' ' || a.fg == b.fg);
}

FrameWriter::Place FrameWriter::place(const State& s) const {
    return {s.window.rows == Screen::rows ? top_margin() : 0, left_margin(s.width)};
}

void FrameWriter::glyph_bytes(std::uint8_t shape, std::string& out) const {
    if (traits_.utf8)
        append_utf8(out, cp437_unicode[shape]);
    else
        out += static_cast<char>(shape);
}

void FrameWriter::set_cursor(State& s, Visibility v, std::string& out) const {
    if (s.cursor == v) return;
    out += v == Visibility::shown ? "\x1b[?25h" : "\x1b[?25l";
    s.cursor = v;
}

void FrameWriter::set_pen(State& s, int fg, int bg, std::string& out) const {
    if (fg < 0) fg = s.pen_known ? s.pen_fg : 7;
    if (s.pen_known && s.pen_fg == fg && s.pen_bg == bg) return;
    const bool eight = traits_.eight_colours;
    auto fg_code = [&](int c) { return (eight || c < 8 ? 30 : 90) + swap_pc_ansi(c & 7); };
    auto bg_code = [&](int c) { return (eight || c < 8 ? 40 : 100) + swap_pc_ansi(c & 7); };
    const bool bold = eight && fg >= 8;
    const bool pen_bold = eight && s.pen_known && s.pen_fg >= 8;
    std::string params;
    auto add = [&](int code) {
        if (!params.empty()) params += ';';
        params += std::to_string(code);
    };
    // Unknown attributes, or bold to be dropped (not every 8-colour terminal knows
    // SGR 22): reset, then name both colours so no default colour stays in effect.
    if (!s.pen_known || (pen_bold && !bold)) {
        add(0);
        if (bold) add(1);
        add(fg_code(fg));
        add(bg_code(bg));
    } else {
        if (bold && !pen_bold) add(1);
        if (fg_code(fg) != fg_code(s.pen_fg)) add(fg_code(fg));
        if (bg != s.pen_bg) add(bg_code(bg));
    }
    if (!params.empty()) out += "\x1b[" + params + "m";
    s.pen_known = true;
    s.pen_fg = static_cast<std::uint8_t>(fg);
    s.pen_bg = static_cast<std::uint8_t>(bg);
}

std::string FrameWriter::along_row(const State& s, int row, int from, int to) const {
    if (to == from) return {};
    if (to < from) {
        const int n = from - to;
        std::string best = n <= 3 ? std::string(static_cast<std::size_t>(n), '\b') : csi(n, 'D');
        std::string home(1, '\r');
        home += along_row(s, row, 1, to);
        return home.size() < best.size() ? home : best;
    }
    std::string best = csi(to - from, 'C');
    if (!s.pen_known || !s.valid) return best;
    // Rewriting the cells in between costs their glyphs, and is possible only where
    // they are screen cells the pen draws exactly as they are.
    const Place p = place(s);
    const int window_row = row - p.top;
    if (window_row < 1 || window_row > s.window.rows) return best;
    std::string rewrite;
    for (int column = from; column < to; ++column) {
        const int screen_column = column - p.left;
        if (screen_column < 1 || screen_column > s.width) return best;
        const Shown& c = s.cells[at(window_row, screen_column)];
        if (c.bg != s.pen_bg || (c.shape != ' ' && c.fg != s.pen_fg)) return best;
        glyph_bytes(c.shape, rewrite);
        if (rewrite.size() >= best.size()) return best;
    }
    return rewrite;
}

void FrameWriter::move_to(State& s, int row, int column, std::string& out) const {
    if (s.cursor_known && s.cursor_row == row && s.cursor_column == column) return;
    std::string best = cursor_address(row, column);
    if (s.cursor_known) {
        std::string relative;
        const int down = row - s.cursor_row;
        // A line feed below the last row would scroll; `row` exists, so it cannot.
        if (down == 1)
            relative = "\n";
        else if (down > 1)
            relative = csi(down, 'B');
        else if (down < 0)
            relative = csi(-down, 'A');
        if (relative.size() < best.size()) {
            relative += along_row(s, row, s.cursor_column, column);
            if (relative.size() < best.size()) best = relative;
        }
    }
    out += best;
    s.cursor_known = true;
    s.cursor_row = row;
    s.cursor_column = column;
}

void FrameWriter::advance(State& s, int cells) const {
    // Past the last column the cursor waits to wrap; where it is depends on the terminal.
    s.cursor_column += cells;
    if (s.cursor_column > columns_) s.cursor_known = false;
}

void FrameWriter::put(State& s, const Shown& cell, int row, int column, std::string& out) const {
    move_to(s, row, column, out);
    set_pen(s, cell.shape == ' ' ? -1 : cell.fg, cell.bg, out);
    glyph_bytes(cell.shape, out);
    const Place p = place(s);
    s.cells[at(row - p.top, column - p.left)] = Shown{cell.shape, s.pen_fg, s.pen_bg};
    advance(s, 1);
}

bool FrameWriter::may_erase_to_edge(const State& s, std::uint8_t bg, bool below) const {
    if (!traits_.erases_in_colour) return false;
    // Erasing to the terminal's edge blanks the margin it crosses too, so only in the
    // margin's own colour (the terminal fills with the background in effect).
    const Place p = place(s);
    const bool right = p.left + s.width < columns_;
    const bool around = p.left > 0 || p.top + s.window.rows < rows_;
    const int border = traits_.eight_colours ? s.border & 7 : s.border;
    return !(right || (below && around)) || bg == border;
}

// `how`: 'X' erases `count` cells, 'K' to the end of the row, 'J' to the end of the
// window; the cursor stays.
void FrameWriter::erase(State& s, int row, int column, int count, char how,
                        std::string& out) const {
    const Place p = place(s);
    move_to(s, p.top + row, p.left + column, out);
    out += how == 'X' ? csi(count, 'X') : std::string("\x1b[") + how;
    const Shown blank{' ', s.pen_fg, s.pen_bg};
    const int end = how == 'X' ? column + count - 1 : s.width;
    const int last_row = how == 'J' ? s.window.rows : row;
    for (int r = row; r <= last_row; ++r)
        for (int c = r == row ? column : 1; c <= (r == row ? end : s.width); ++c)
            s.cells[at(r, c)] = blank;
}

int FrameWriter::draw_glyphs(State& s, const Cells& want, int row, int column, int to,
                             std::string& out) const {
    const Shown cell = want[at(row, column)];
    const Place p = place(s);
    put(s, cell, p.top + row, p.left + column, out);
    if (!traits_.repeat) return column + 1;
    std::string glyph;
    glyph_bytes(cell.shape, glyph);
    // tmux, among others, repeats only a character of one byte: after a UTF-8 glyph the
    // rest of the run would be lost and every move after it land short.
    if (glyph.size() != 1) return column + 1;
    // The same cell again: a repeat covers the run up to its last changed cell.
    int last = column;
    for (int c = column + 1; c <= to && same(want[at(row, c)], cell); ++c)
        if (!same(want[at(row, c)], s.cells[at(row, c)])) last = c;
    const int count = last - column;
    if (count == 0) return column + 1;
    const std::string repeat = csi(count, 'b');
    if (repeat.size() >= glyph.size() * static_cast<std::size_t>(count)) return column + 1;
    out += repeat;
    for (int c = column + 1; c <= last; ++c)
        s.cells[at(row, c)] = Shown{cell.shape, s.pen_fg, s.pen_bg};
    advance(s, count);
    // Some terminals (libvterm among them) take a repeat that stops just short of the
    // last column for one that filled it, and would wrap the next character: move anew.
    if (s.cursor_column >= columns_) s.cursor_known = false;
    return last + 1;
}

int FrameWriter::draw_blanks(State& s, const Cells& want, int row, int column, int to,
                             std::string& out) const {
    const std::uint8_t bg = want[at(row, column)].bg;
    int last = column;
    for (int c = column + 1; c <= to && want[at(row, c)].shape == ' ' && want[at(row, c)].bg == bg;
         ++c)
        if (!same(want[at(row, c)], s.cells[at(row, c)])) last = c;
    if (!traits_.erases_in_colour || last - column + 1 < erase_worth_trying)
        return draw_glyphs(s, want, row, column, to, out);
    // Erasing leaves the cursor where it was, writing moves it on: both go on to the
    // next change, and the shorter way there wins.
    int next = last + 1;
    while (next <= to && same(want[at(row, next)], s.cells[at(row, next)]))
        ++next;
    State erased = s;
    std::string erase_bytes;
    set_pen(erased, -1, bg, erase_bytes);
    erase(erased, row, column, last - column + 1, 'X', erase_bytes);
    State written = s;
    std::string written_bytes;
    for (int c = column; c <= last;)
        c = same(want[at(row, c)], written.cells[at(row, c)])
                ? c + 1
                : draw_glyphs(written, want, row, c, last, written_bytes);
    if (next <= to) {
        const Place p = place(s);
        move_to(erased, p.top + row, p.left + next, erase_bytes);
        move_to(written, p.top + row, p.left + next, written_bytes);
    }
    keep_shorter(s, out, erased, erase_bytes, written, written_bytes);
    return next;
}

void FrameWriter::draw_span(State& s, const Cells& want, int row, int from, int to,
                            std::string& out) const {
    for (int c = from; c <= to;) {
        const Shown& cell = want[at(row, c)];
        if (same(cell, s.cells[at(row, c)]))
            ++c;
        else if (cell.shape == ' ')
            c = draw_blanks(s, want, row, c, to, out);
        else
            c = draw_glyphs(s, want, row, c, to, out);
    }
}

void FrameWriter::draw_row(State& s, const Cells& want, int row, int from, std::string& out) const {
    const int width = s.width;
    // The row's tail of blanks in one background, which one erase may clear.
    const Shown& last = want[at(row, width)];
    int tail = width + 1;
    if (last.shape == ' ' && may_erase_to_edge(s, last.bg, false))
        while (tail > 1 && want[at(row, tail - 1)].shape == ' ' &&
               want[at(row, tail - 1)].bg == last.bg)
            --tail;
    draw_span(s, want, row, from, tail - 1, out);
    int c = std::max(from, tail);
    while (c <= width && same(want[at(row, c)], s.cells[at(row, c)]))
        ++c;
    if (c > width) return;
    State erased = s;
    std::string erase_bytes;
    set_pen(erased, -1, last.bg, erase_bytes);
    erase(erased, row, c, 0, 'K', erase_bytes);
    State written = s;
    std::string written_bytes;
    draw_span(written, want, row, c, width, written_bytes);
    keep_shorter(s, out, erased, erase_bytes, written, written_bytes);
}

void FrameWriter::draw_rows(State& s, const Cells& want, std::string& out) const {
    const int rows = s.window.rows;
    const int width = s.width;
    // Where the blanks in one background begin that run to the end: one erase below may
    // clear them all.
    const Shown& last = want[at(rows, width)];
    int tail_row = rows + 1;
    int tail_column = 1;
    if (last.shape == ' ' && may_erase_to_edge(s, last.bg, true)) {
        bool whole_rows = true;
        for (int r = rows; r >= 1 && whole_rows; --r) {
            for (int c = width; c >= 1 && whole_rows; --c) {
                const Shown& cell = want[at(r, c)];
                whole_rows = cell.shape == ' ' && cell.bg == last.bg;
                if (whole_rows) {
                    tail_row = r;
                    tail_column = c;
                }
            }
        }
    }
    for (int r = 1; r < tail_row; ++r)
        draw_row(s, want, r, 1, out);
    if (tail_row > rows) return;
    draw_span(s, want, tail_row, 1, tail_column - 1, out);
    // The first change in the tail, from where both ways go.
    int row = tail_row;
    int column = tail_column;
    while (same(want[at(row, column)], s.cells[at(row, column)])) {
        if (++column > width) {
            column = 1;
            if (++row > rows) return;
        }
    }
    State erased = s;
    std::string erase_bytes;
    set_pen(erased, -1, last.bg, erase_bytes);
    erase(erased, row, column, 0, 'J', erase_bytes);
    State written = s;
    std::string written_bytes;
    draw_row(written, want, row, column, written_bytes);
    for (int r = row + 1; r <= rows; ++r)
        draw_row(written, want, r, 1, written_bytes);
    keep_shorter(s, out, erased, erase_bytes, written, written_bytes);
}

void FrameWriter::paint_margins(State& s, std::uint8_t border, std::string& out) const {
    const Place p = place(s);
    auto blanks = [&](int row, int from, int to) {
        const int n = to - from + 1;
        if (n <= 0) return;
        move_to(s, row, from, out);
        set_pen(s, -1, border, out);
        const std::string repeat = " " + csi(n - 1, 'b');
        if (traits_.repeat && n > 1 && repeat.size() < static_cast<std::size_t>(n))
            out += repeat;
        else
            out.append(static_cast<std::size_t>(n), ' ');
        advance(s, n);
        // As after any repeat: some terminals wrap after one that stops just short of the
        // last column.
        if (s.cursor_column >= columns_) s.cursor_known = false;
    };
    for (int row = 1; row <= rows_; ++row) {
        if (row > p.top && row <= p.top + s.window.rows) {
            blanks(row, 1, p.left);
            blanks(row, p.left + s.width + 1, columns_);
        } else {
            blanks(row, 1, columns_);
        }
    }
}

void FrameWriter::draw(State& s, const Screen& screen, const Window& window, bool clear,
                       std::string& out) const {
    const int width = screen.width();
    if (!screen.cursor_visible()) set_cursor(s, Visibility::hidden, out);
    Cells want;
    for (int r = 1; r <= window.rows; ++r)
        for (int c = 1; c <= width; ++c)
            want[at(r, c)] = shown_for(screen.cell(window.first + r - 1, c));
    if (clear) {
        const std::uint8_t border = shown_border(screen);
        // The pen that clears carries the first foreground drawn, saving one colour change.
        int first_fg = 7;
        for (int r = 1; r <= window.rows && first_fg == 7; ++r) {
            for (int c = 1; c <= width; ++c) {
                const Shown& cell = want[at(r, c)];
                if (cell.shape != ' ' || cell.bg != border) {
                    if (cell.shape != ' ') first_fg = cell.fg;
                    break;
                }
            }
        }
        s.valid = true;
        s.width = width;
        s.border = screen.border();
        s.window = window;
        if (traits_.erases_in_colour) {
            set_pen(s, first_fg, border, out);
            // Erasing takes the background in effect (xterm, VTE, tmux and libvterm do so).
            out += "\x1b[2J";
            for (int r = 1; r <= window.rows; ++r)
                std::fill_n(&s.cells[at(r, 1)], width, Shown{' ', s.pen_fg, border});
        } else {
            // The terminal erases to a colour of its own: plain attributes for the clear, then
            // every cell, margin and all, written in its colour. A cell no glyph is drawn as
            // (code 0) stands for one that shows nothing known yet.
            out += "\x1b[0m\x1b[2J";
            s.pen_known = false;
            for (int r = 1; r <= window.rows; ++r)
                std::fill_n(&s.cells[at(r, 1)], width, Shown{0, 0, 0xFF});
            paint_margins(s, border, out);
        }
    }
    assert(s.valid && s.width == width && s.window == window);
    draw_rows(s, want, out);
    // Hidden or not, the terminal's cursor rests where the model's does, as the old
    // screen's did; it costs nothing when the last cell written is just before it.
    const Place p = place(s);
    move_to(s, p.top + screen.cursor_row() - window.first + 1, p.left + screen.cursor_column(),
            out);
    if (screen.cursor_visible()) set_cursor(s, Visibility::shown, out);
}

void FrameWriter::frame(const Screen& screen, std::string& out) {
    const std::optional<Window> shown = window(screen);
    if (!shown) {
        notice(screen.width(), out);
        return;
    }
    // A change of window moves every row: repaint.
    const bool full = !state_.valid || state_.width != screen.width() ||
                      state_.border != screen.border() || state_.window != *shown ||
                      !notice_.empty();
    notice_.clear();
    if (full) {
        draw(state_, screen, *shown, true, out);
        return;
    }
    // A repaint from a clear needs only the pen, the cursor and its visibility as they
    // are now, not the cells: those are kept, rather than a copy of the whole state.
    const State& s = state_;
    const auto pen = std::tuple(s.pen_known, s.pen_fg, s.pen_bg);
    const auto cursor = std::tuple(s.cursor_known, s.cursor_row, s.cursor_column, s.cursor);
    std::string bytes;
    draw(state_, screen, *shown, false, bytes);
    // When most of the screen changed, clearing first can be shorter.
    constexpr std::size_t worth_trying_clear = 64;
    if (bytes.size() > worth_trying_clear) {
        State cleared;
        std::tie(cleared.pen_known, cleared.pen_fg, cleared.pen_bg) = pen;
        std::tie(cleared.cursor_known, cleared.cursor_row, cleared.cursor_column, cleared.cursor) =
            cursor;
        std::string clear_bytes;
        draw(cleared, screen, *shown, true, clear_bytes);
        if (clear_bytes.size() < bytes.size()) {
            state_ = cleared;
            bytes.swap(clear_bytes);
        }
    }
    out += bytes;
}

std::string FrameWriter::notice_text(int width) const {
    const std::string need = std::to_string(width) + "x" + std::to_string(Screen::rows);
    const std::string now = std::to_string(columns_) + "x" + std::to_string(rows_);
    std::string text = "Please make the terminal at least " + need + " (now " + now + ")";
    // One column short of the edge, so the line never wraps; the short form keeps the
    // sizes readable in a narrow window.
    const auto room = static_cast<std::size_t>(columns_ > 1 ? columns_ - 1 : 0);
    if (text.size() > room) text = "Need at least " + need + " (now " + now + ")";
    if (text.size() > room) text = need + " needed";
    return text.substr(0, room);
}

void FrameWriter::notice(int width, std::string& out) {
    const std::string text = notice_text(width);
    if (text == notice_) return;
    State s;
    s.cursor = state_.cursor;
    set_cursor(s, Visibility::hidden, out);
    set_pen(s, 7, 0, out);
    out += "\x1b[2J\x1b[H";
    out += text;
    state_ = s;
    notice_ = text;
}

}  // namespace console
