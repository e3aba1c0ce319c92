// What the terminal is to show of the screen: the screen centred in the terminal's cells
// with the margin in the border colour, the window of rows a short terminal shows, or the
// notice asking for a larger terminal. Knows the terminal's size; knows nothing of what
// the terminal shows now (the cell diff, cell_diff.cpp, does).
#pragma once

#include <optional>
#include <string>

#include "terminal/frame_writer.hpp"
#include "terminal/shown_cells.hpp"
#include "terminal/traits.hpp"
#include "text/screen.hpp"

namespace console {

class Viewport {
  public:
    // False when the size is the one already held.
    bool set_size(int columns, int rows);
    const Grid& grid() const { return grid_; }

    // See FrameWriter, whose answers these are.
    std::optional<ScreenWindow> window(const Screen& screen, const TerminalTraits& traits) const;
    bool fits(int width) const { return grid_.columns >= width && grid_.rows >= Screen::rows; }
    int left_margin(int width) const { return (grid_.columns - width) / 2; }
    int top_margin() const {
        return grid_.rows > Screen::rows ? (grid_.rows - Screen::rows) / 2 : 0;
    }
    std::string notice(const Screen& screen, const TerminalTraits& traits) const;

    // The terminal's cells and cursor as they are to show `screen` (or the notice), kept
    // here between frames for their room.
    const Target& target(const Screen& screen, const TerminalTraits& traits);

  private:
    void screen_target(const Screen& screen, const ScreenWindow& window,
                       const TerminalTraits& traits);
    void notice_target(const Screen& screen, const TerminalTraits& traits);

    Grid grid_;
    Target target_;
};

}  // namespace console
