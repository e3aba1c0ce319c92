// See viewport.hpp.
#include "terminal/viewport.hpp"

#include <algorithm>

#include "text/cp437.hpp"

namespace console {
namespace {

// Shows nothing but its background: a blank, code 0, and the PC's non-breaking blank.
bool blank_glyph(std::uint8_t glyph) {
    return glyph == ' ' || glyph == 0 || glyph == 255;
}

// A screen cell as this terminal draws it.
Shown shown_for(std::uint8_t glyph, int fg, int bg, const TerminalTraits& traits) {
    Shown s;
    if (glyph == 0) glyph = ' ';
    s.shape = traits.utf8 ? glyph : static_cast<std::uint8_t>(ascii_stand_in(glyph));
    if (traits.monochrome) {
        // As a monochrome display showed colours: bright as intense, any background but
        // black as reverse video.
        s.fg = fg >= 8 ? 15 : 7;
        s.bg = bg != 0 ? 7 : 0;
    } else {
        s.fg = static_cast<std::uint8_t>(fg);
        s.bg = static_cast<std::uint8_t>(traits.eight_colours ? bg & 7 : bg);
    }
    if (s.shape == ' ') s.fg = blank_fg;
    return s;
}

// The rows of `screen` in use: from the first to the last that shows anything apart from
// the margin around it, the cursor's row included.
struct RowsInUse {
    int first;
    int last;
};

// `mask`: the bits of a background the terminal shows (7 on one of 8 colours). A row
// counts as in use when it shows anything apart from the margin around it.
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

bool Viewport::set_size(int columns, int rows) {
    if (columns <= 0 || rows <= 0) {
        columns = Screen::max_columns;
        rows = Screen::rows;
    }
    if (columns == grid_.columns && rows == grid_.rows) return false;
    grid_.columns = columns;
    grid_.rows = rows;
    return true;
}

std::optional<ScreenWindow> Viewport::window(const Screen& screen,
                                             const TerminalTraits& traits) const {
    if (grid_.columns < screen.width()) return std::nullopt;
    const int rows = grid_.rows;
    if (rows >= Screen::rows) return ScreenWindow{};
    const RowsInUse in_use = rows_in_use(screen, traits.eight_colours ? 7 : 0xFF);
    if (in_use.last - in_use.first + 1 <= rows)
        return ScreenWindow{std::max(1, in_use.last - rows + 1), rows};
    if (screen.scrolled())
        return ScreenWindow{std::min(screen.cursor_row(), Screen::rows - rows + 1), rows};
    return std::nullopt;
}

const Target& Viewport::target(const Screen& screen, const TerminalTraits& traits) {
    if (const std::optional<ScreenWindow> shown = window(screen, traits))
        screen_target(screen, *shown, traits);
    else
        notice_target(screen, traits);
    return target_;
}

void Viewport::screen_target(const Screen& screen, const ScreenWindow& window,
                             const TerminalTraits& traits) {
    Target& t = target_;
    const int width = screen.width();
    const Shown margin = shown_for(' ', 7, traits.monochrome ? 0 : screen.border(), traits);
    t.cells.assign(static_cast<std::size_t>(grid_.columns * grid_.rows), margin);
    const int top = window.rows == Screen::rows ? top_margin() : 0;
    const int left = left_margin(width);
    // The common case, glyphs as they are in full colour, without a look at each trait.
    const bool plain = traits.utf8 && !traits.monochrome && !traits.eight_colours;
    for (int r = 1; r <= window.rows; ++r) {
        const Cell* from = &screen.cell(window.first + r - 1, 1);
        Shown* to = &t.cells[grid_.at(top + r, left + 1)];
        for (int c = 0; c < width; ++c) {
            const Cell& cell = from[c];
            if (plain) {
                const bool blank = cell.glyph == ' ' || cell.glyph == 0;
                to[c] = Shown{blank ? std::uint8_t{' '} : cell.glyph, blank ? blank_fg : cell.fg,
                              cell.bg};
            } else {
                to[c] = shown_for(cell.glyph, cell.fg, cell.bg, traits);
            }
        }
    }
    t.cursor_row = top + screen.cursor_row() - window.first + 1;
    t.cursor_column = left + screen.cursor_column();
    t.cursor_visible = screen.cursor_visible();
}

std::string Viewport::notice(const Screen& screen, const TerminalTraits& traits) const {
    // The rows this screen needs: those in use, as the window counts them, or, for one
    // that has scrolled, which shows in any number of rows, no more than the terminal has.
    const RowsInUse in_use = rows_in_use(screen, traits.eight_colours ? 7 : 0xFF);
    int rows = in_use.last - in_use.first + 1;
    if (screen.scrolled()) rows = std::min(rows, grid_.rows);
    // The size first, so that a narrow window still shows it.
    const std::string text = std::to_string(screen.width()) + "x" + std::to_string(rows) +
                             " needed (now " + std::to_string(grid_.columns) + "x" +
                             std::to_string(grid_.rows) + "): please make the terminal larger";
    // One row, cut between words where it can be, one column short of the edge so that it
    // does not wait to wrap.
    const auto room = static_cast<std::size_t>(std::max(1, grid_.columns - 1));
    if (text.size() <= room) return text;
    const std::size_t blank = text.rfind(' ', room);
    return text.substr(0, blank != std::string::npos && blank > 0 ? blank : room);
}

void Viewport::notice_target(const Screen& screen, const TerminalTraits& traits) {
    Target& t = target_;
    t.cells.assign(static_cast<std::size_t>(grid_.columns * grid_.rows),
                   shown_for(' ', 7, 0, traits));
    const std::string line = notice(screen, traits);
    for (std::size_t k = 0; k < line.size(); ++k)
        t.cells[grid_.at(1, static_cast<int>(k) + 1)] =
            shown_for(static_cast<std::uint8_t>(line[k]), 7, 0, traits);
    t.cursor_row = 1;
    t.cursor_column = std::min(grid_.columns, static_cast<int>(line.size()) + 1);
    t.cursor_visible = false;
}

}  // namespace console
