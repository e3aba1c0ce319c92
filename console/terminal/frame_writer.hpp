// Turns the screen model into terminal bytes: it remembers what the terminal shows, cell
// by cell over the whole terminal (the margin around the screen included), and writes
// only the difference, in the fewest bytes it finds. A change of width, border or window
// is a difference like any other. No I/O, so every frame can be checked byte by byte in a
// test. The work is in three parts: the viewport (viewport.cpp: what the terminal is to
// show), the cell diff (cell_diff.cpp: what it shows and the bytes of a change) and the
// cursor-move plan (cursor_plan.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "terminal/traits.hpp"
#include "text/screen.hpp"

namespace console {

// The screen rows a terminal shows: `first` to `first + rows - 1`.
struct ScreenWindow {
    int first = 1;
    int rows = Screen::rows;
    friend bool operator==(const ScreenWindow&, const ScreenWindow&) = default;
};

class FrameWriter {
  public:
    explicit FrameWriter(TerminalTraits traits);
    ~FrameWriter();
    FrameWriter(FrameWriter&&) noexcept;
    FrameWriter& operator=(FrameWriter&&) noexcept;

    // The terminal's size in cells. 0 (a terminal that does not say) counts as 80x25.
    // A change of size repaints in full, since terminals reflow or keep stale cells.
    void set_terminal_size(int columns, int rows);
    int terminal_columns() const;
    int terminal_rows() const;

    // What the terminal can do, learnt after the first frame (its answers): takes effect
    // with the next frame. A capability taken away that the cells shown relied on
    // repaints them.
    void set_traits(const TerminalTraits& traits);
    const TerminalTraits& traits() const;

    using Window = ScreenWindow;
    // What the terminal can show of `screen` now. All 25 rows when it has them. On a
    // terminal with fewer rows, the rows in use (from the first to the last row that is
    // not blank, the cursor's row included), with the screen's top kept where they leave
    // room; for a screen that has scrolled and needs more, the latest rows with the
    // cursor, as a terminal that scrolled would show them. Nullopt when the terminal is
    // too narrow, or too short for what must be read: then the notice shows.
    std::optional<Window> window(const Screen& screen) const;
    bool shows(const Screen& screen) const { return window(screen).has_value(); }

    // True when the terminal holds `width` columns by all 25 rows.
    bool fits(int width) const;
    // Where screen cell (1, 1) sits on the terminal, less one, when all 25 rows show.
    int left_margin(int width) const;
    int top_margin() const;

    // Forgets what the terminal shows, after anyone else wrote to it: the next frame
    // clears it and repaints in full.
    void invalidate();

    // Appends the bytes that bring the terminal to `screen`, or to the notice asking for
    // a larger terminal when it does not show.
    void frame(const Screen& screen, std::string& out);

    // The notice for `screen` as it shows on the terminal's first row now: the size the
    // screen needs first, cut to the terminal's width.
    std::string notice(const Screen& screen) const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace console
