// See frame_writer.hpp. Every choice between byte sequences is made by length, so the
// cheapest of cursor addressing, relative moves and rewriting cells that are already
// there wins cell by cell.
#include "terminal/frame_writer.hpp"

#include <cassert>

#include "text/cp437.hpp"

namespace console {
namespace {

// Terminal colour index (ANSI order) of each PC palette number's base colour.
constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

std::string csi(int n, char final) {
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    s += final;
    return s;
}

std::string cursor_address(int row, int column) {
    std::string s = "\x1b[";
    if (row != 1) s += std::to_string(row);
    if (column != 1) s += ";" + std::to_string(column);
    s += 'H';
    return s;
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

bool FrameWriter::same(const Shown& a, const Shown& b) const {
    // A blank shows only its background.
    return a.shape == b.shape && a.bg == b.bg && (a.shape == ' ' || a.fg == b.fg);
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
    auto fg_code = [&](int c) {
        return (eight || c < 8 ? 30 : 90) + ansi_of_pc[static_cast<std::size_t>(c & 7)];
    };
    auto bg_code = [&](int c) {
        return (eight || c < 8 ? 40 : 100) + ansi_of_pc[static_cast<std::size_t>(c & 7)];
    };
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
        std::string home = "\r" + along_row(s, row, 1, to);
        return home.size() < best.size() ? home : best;
    }
    std::string best = csi(to - from, 'C');
    if (!s.pen_known || !s.valid) return best;
    // Rewriting the cells in between costs their glyphs, and is possible only where
    // they are screen cells the pen draws exactly as they are.
    const int left = left_margin(s.width);
    const int screen_row = row - top_margin();
    if (screen_row < 1 || screen_row > Screen::rows) return best;
    std::string rewrite;
    for (int column = from; column < to; ++column) {
        const int screen_column = column - left;
        if (screen_column < 1 || screen_column > s.width) return best;
        const Shown& c = s.cells[(screen_row - 1) * Screen::max_columns + (screen_column - 1)];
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

void FrameWriter::put(State& s, const Shown& cell, int row, int column, std::string& out) const {
    move_to(s, row, column, out);
    set_pen(s, cell.shape == ' ' ? -1 : cell.fg, cell.bg, out);
    glyph_bytes(cell.shape, out);
    const int left = left_margin(s.width);
    s.cells[(row - top_margin() - 1) * Screen::max_columns + (column - left - 1)] =
        Shown{cell.shape, s.pen_fg, s.pen_bg};
    // After the last column the cursor waits to wrap; where it is depends on the terminal.
    if (column >= columns_)
        s.cursor_known = false;
    else
        ++s.cursor_column;
}

void FrameWriter::draw(State& s, const Screen& screen, bool clear, std::string& out) const {
    const int width = screen.width();
    const int left = left_margin(width);
    const int top = top_margin();
    if (!screen.cursor_visible()) set_cursor(s, Visibility::hidden, out);
    if (clear) {
        const Shown cleared{' ', 7,
                            static_cast<std::uint8_t>(traits_.eight_colours ? screen.border() & 7
                                                                            : screen.border())};
        // The pen that clears carries the first foreground drawn, saving one colour change.
        int first_fg = 7;
        for (int r = 1; r <= Screen::rows && first_fg == 7; ++r) {
            for (int c = 1; c <= width; ++c) {
                const Shown want = shown_for(screen.cell(r, c));
                if (want.shape != ' ' || want.bg != cleared.bg) {
                    if (want.shape != ' ') first_fg = want.fg;
                    break;
                }
            }
        }
        set_pen(s, first_fg, cleared.bg, out);
        // Erasing takes the background in effect (xterm, VTE, tmux and libvterm do so).
        out += "\x1b[2J";
        s.cells.fill(Shown{' ', s.pen_fg, cleared.bg});
        s.valid = true;
        s.width = width;
        s.border = screen.border();
    }
    assert(s.valid && s.width == width);
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= width; ++c) {
            const Shown want = shown_for(screen.cell(r, c));
            if (!same(want, s.cells[(r - 1) * Screen::max_columns + (c - 1)]))
                put(s, want, top + r, left + c, out);
        }
    }
    // Hidden or not, the terminal's cursor rests where the model's does, as the old
    // screen's did; it costs nothing when the last cell written is just before it.
    move_to(s, top + screen.cursor_row(), left + screen.cursor_column(), out);
    if (screen.cursor_visible()) set_cursor(s, Visibility::shown, out);
}

void FrameWriter::frame(const Screen& screen, std::string& out) {
    assert(fits(screen.width()));
    const bool full = !state_.valid || state_.width != screen.width() ||
                      state_.border != screen.border() || !notice_.empty();
    notice_.clear();
    State next = state_;
    std::string bytes;
    draw(next, screen, full, bytes);
    // When most of the screen changed, clearing first can be shorter.
    constexpr std::size_t worth_trying_clear = 64;
    if (!full && bytes.size() > worth_trying_clear) {
        State cleared = state_;
        std::string clear_bytes;
        draw(cleared, screen, true, clear_bytes);
        if (clear_bytes.size() < bytes.size()) {
            next = cleared;
            bytes.swap(clear_bytes);
        }
    }
    state_ = next;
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

void FrameWriter::lend(const Screen& screen, std::string& out) {
    State& s = state_;
    const int width = screen.width();
    if (fits(width) && s.valid)
        move_to(s, top_margin() + screen.cursor_row(), left_margin(width) + screen.cursor_column(),
                out);
    else
        move_to(s, 2, 1, out);
    const int bg = traits_.eight_colours ? screen.background() & 7 : screen.background();
    set_pen(s, screen.foreground(), bg, out);
    set_cursor(s, Visibility::shown, out);
    invalidate();
}

}  // namespace console
