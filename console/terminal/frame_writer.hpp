// Turns the screen model into terminal bytes: it remembers what the terminal shows, cell
// by cell over the whole terminal (the margin around the screen included), and writes
// only the difference, in the fewest bytes it finds. A change of width, border or window
// is a difference like any other. No I/O, so every frame can be checked byte by byte in a
// test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/traits.hpp"
#include "text/screen.hpp"

namespace console {

class FrameWriter {
  public:
    explicit FrameWriter(TerminalTraits traits) : traits_(traits) {}

    // The terminal's size in cells. 0 (a terminal that does not say) counts as 80x25.
    // A change of size repaints in full, since terminals reflow or keep stale cells.
    void set_terminal_size(int columns, int rows);
    int terminal_columns() const { return columns_; }
    int terminal_rows() const { return rows_; }

    // What the terminal can do, learnt after the first frame (its answers): takes effect
    // with the next frame. A capability taken away that the cells shown relied on
    // repaints them.
    void set_traits(const TerminalTraits& traits);
    const TerminalTraits& traits() const { return traits_; }

    // The screen rows a terminal shows: `first` to `first + rows - 1`.
    struct Window {
        int first = 1;
        int rows = Screen::rows;
        friend bool operator==(const Window&, const Window&) = default;
    };
    // What the terminal can show of `screen` now. All 25 rows when it has them. On a
    // terminal with fewer rows, the rows in use (from the first to the last row that is
    // not blank, the cursor's row included), with the screen's top kept where they leave
    // room; for a screen that has scrolled and needs more, the latest rows with the
    // cursor, as a terminal that scrolled would show them. Nullopt when the terminal is
    // too narrow, or too short for what must be read: then the notice shows.
    std::optional<Window> window(const Screen& screen) const;
    bool shows(const Screen& screen) const { return window(screen).has_value(); }

    // True when the terminal holds `width` columns by all 25 rows.
    bool fits(int width) const { return columns_ >= width && rows_ >= Screen::rows; }
    // Where screen cell (1, 1) sits on the terminal, less one, when all 25 rows show.
    int left_margin(int width) const { return (columns_ - width) / 2; }
    int top_margin() const { return rows_ > Screen::rows ? (rows_ - Screen::rows) / 2 : 0; }

    // Forgets what the terminal shows, after anyone else wrote to it: the next frame
    // clears it and repaints in full.
    void invalidate();

    // Appends the bytes that bring the terminal to `screen`, or to the notice asking for
    // a larger terminal when it does not show.
    void frame(const Screen& screen, std::string& out);

    // The notice for `screen` as it shows on the terminal now: one wording, broken into
    // lines that fit its width, from its first row on.
    std::vector<std::string> notice_lines(const Screen& screen) const;

  private:
    // One terminal cell as drawn: what it shows and in which colours (palette numbers;
    // on an 8-colour terminal the background is the base colour; in monochrome, 7 or 15
    // on 0, or on 7 for reverse video).
    struct Shown {
        std::uint8_t shape = ' ';
        std::uint8_t fg = 7;
        std::uint8_t bg = 0;
    };
    static_assert(sizeof(Shown) == 3, "cells are compared as bytes");
    using Cells = std::vector<Shown>;  // by terminal row, then column
    enum class Visibility { unknown, shown, hidden };
    // What the terminal shows.
    struct State {
        bool valid = false;  // the cells describe the terminal
        Cells cells;
        bool pen_known = false;
        std::uint8_t pen_fg = 7;
        std::uint8_t pen_bg = 0;
        bool cursor_known = false;
        // Past the last column, waiting to wrap with the next character (the delayed wrap
        // of xterm, the VT100 and their like): the cursor counts as in the last column.
        bool wrap_pending = false;
        int cursor_row = 0;  // terminal rows and columns, from 1
        int cursor_column = 0;
        Visibility cursor = Visibility::unknown;
        // Since the last clear: a repeat was sent, or an erase in a colour, which a
        // terminal found to lack them would have shown wrong.
        bool repeated = false;
        bool erased_in_colour = false;
    };
    // What a frame is to bring the terminal to.
    struct Target {
        Cells cells;
        int cursor_row = 1;
        int cursor_column = 1;
        bool cursor_visible = false;
    };

    std::size_t at(int row, int column) const;
    Shown shown_for(std::uint8_t glyph, int fg, int bg) const;
    // A cell as the pen draws `shape` now.
    Shown drawn(const State& s, std::uint8_t shape) const;
    // Row `row` of the terminal shows what `want` holds, byte for byte.
    bool rows_equal(const State& s, const Cells& want, int row) const;
    bool same(const Shown& a, const Shown& b) const;
    // Whether an erase in background `bg` leaves exactly that on this terminal.
    bool may_erase(std::uint8_t bg) const;
    void target_for(const Screen& screen, const Window& window, Target& t) const;
    void notice_target(const Screen& screen, Target& t) const;

    void draw(State& s, const Target& want, bool clear, std::string& out) const;
    void clear(State& s, const Cells& want, std::string& out) const;
    void draw_rows(State& s, const Cells& want, std::string& out) const;
    void draw_row(State& s, const Cells& want, int row, int from, std::string& out) const;
    void draw_span(State& s, const Cells& want, int row, int from, int to, std::string& out) const;
    int draw_blanks(State& s, const Cells& want, int row, int column, int to,
                    std::string& out) const;
    int draw_glyphs(State& s, const Cells& want, int row, int column, int to,
                    std::string& out) const;
    void draw_last_cell(State& s, const Cells& want, std::string& out) const;
    // The terminal's last cell on a terminal that scrolls when it is written: drawn apart.
    bool held_back(int row, int column) const;
    // The cell shows what `want` holds, or is drawn apart.
    bool settled(const State& s, const Cells& want, int row, int column) const;
    // The first and the last cell of `row`, from `from` on, that are not settled; false
    // when every one is.
    bool unsettled_stretch(const State& s, const Cells& want, int row, int from, int& first,
                           int& last) const;
    // Bytes of writing `count` blanks in the pen, or of erasing them, whichever is fewer.
    std::size_t blank_run_cost(int count, bool erase_allowed) const;
    void write_blanks(State& s, int row, int column, int count, std::string& out) const;
    void erase(State& s, int row, int column, int count, char how, std::string& out) const;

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
    Move plan_along(const State& s, int row, int from, int to) const;
    Move plan_relative(const State& s, int from_row, int from_column, int row, int column) const;
    // To `row`, `column`; `glyph_next`: a character is written there next, which a cursor
    // waiting to wrap puts at the next row's start.
    Move plan_move(const State& s, int row, int column, bool glyph_next) const;
    void emit_move(const State& s, const Move& m, int row, int column, std::string& out) const;
    void move_to(State& s, int row, int column, std::string& out, bool glyph_next = false) const;
    void forget_cursor(State& s) const;
    void set_pen(State& s, int fg, int bg, std::string& out) const;
    void put(State& s, const Shown& cell, int row, int column, std::string& out) const;
    void advance(State& s, int cells) const;
    void glyph_bytes(std::uint8_t shape, std::string& out) const;
    std::size_t glyph_size(std::uint8_t shape) const;
    void set_cursor(State& s, Visibility v, std::string& out) const;

    TerminalTraits traits_;
    int columns_ = 80;
    int rows_ = 25;
    State state_;
    Target want_;  // kept between frames for its room
};

}  // namespace console
