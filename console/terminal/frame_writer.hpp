// Turns the screen model into terminal bytes: it remembers what the terminal shows
// (cells, colours in effect, cursor) and writes only the difference, in the fewest
// bytes it finds. No I/O, so every frame can be checked byte by byte in a test.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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

    // Appends the bytes that bring the terminal to `screen`; the notice when it does not
    // show.
    void frame(const Screen& screen, std::string& out);

    // Appends the bytes that replace the screen by the one-line notice asking for a
    // larger terminal, unless that notice already shows.
    void notice(int width, std::string& out);
    // The notice's text for a screen `width` wide, as it fits the terminal now.
    std::string notice_text(int width) const;

  private:
    // One terminal cell as drawn: what it shows and in which colours (palette numbers;
    // on an 8-colour terminal the background is the base colour).
    struct Shown {
        std::uint8_t shape = ' ';
        std::uint8_t fg = 7;
        std::uint8_t bg = 0;
    };
    using Cells = std::array<Shown, Screen::rows * Screen::max_columns>;
    enum class Visibility { unknown, shown, hidden };
    // What the terminal shows. Copied to try one encoding against another.
    struct State {
        bool valid = false;  // cells, width, border and window describe the terminal
        int width = 0;
        int border = 0;
        Window window;
        Cells cells{};  // by window row, then column
        bool pen_known = false;
        std::uint8_t pen_fg = 7;
        std::uint8_t pen_bg = 0;
        bool cursor_known = false;
        int cursor_row = 0;  // terminal rows and columns, from 1
        int cursor_column = 0;
        Visibility cursor = Visibility::unknown;
    };
    // Where the window's cells sit on the terminal, less one.
    struct Place {
        int top = 0;
        int left = 0;
    };

    Shown shown_for(const Cell& cell) const;
    std::uint8_t shown_border(const Screen& screen) const;
    bool same(const Shown& a, const Shown& b) const;
    Place place(const State& s) const;
    // After a clear on a terminal that erases to its own colour: the margin in the border
    // colour, cell by cell.
    void paint_margins(State& s, std::uint8_t border, std::string& out) const;
    void draw(State& s, const Screen& screen, const Window& window, bool clear,
              std::string& out) const;
    void draw_rows(State& s, const Cells& want, std::string& out) const;
    void draw_row(State& s, const Cells& want, int row, int from, std::string& out) const;
    void draw_span(State& s, const Cells& want, int row, int from, int to, std::string& out) const;
    int draw_blanks(State& s, const Cells& want, int row, int column, int to,
                    std::string& out) const;
    int draw_glyphs(State& s, const Cells& want, int row, int column, int to,
                    std::string& out) const;
    void erase(State& s, int row, int column, int count, char how, std::string& out) const;
    bool may_erase_to_edge(const State& s, std::uint8_t bg, bool below) const;

    void move_to(State& s, int row, int column, std::string& out) const;
    // Bytes for a move along one row: forward, back, or by writing cells that are there
    // already (only where the pen leaves them as they are).
    std::string along_row(const State& s, int row, int from, int to) const;
    void set_pen(State& s, int fg, int bg, std::string& out) const;
    void put(State& s, const Shown& cell, int row, int column, std::string& out) const;
    void advance(State& s, int cells) const;
    void glyph_bytes(std::uint8_t shape, std::string& out) const;
    void set_cursor(State& s, Visibility v, std::string& out) const;

    TerminalTraits traits_;
    int columns_ = 80;
    int rows_ = 25;
    State state_;
    std::string notice_;  // the notice on the terminal, if that is what it shows
};

}  // namespace console
