// The terminal's cells as the output side sees them: one cell as drawn, a whole
// terminal's cells, the pen and what a frame is to bring the terminal to. The viewport
// (viewport.cpp) makes the target, the cell diff (cell_diff.cpp) brings the cells to it,
// the cursor-move plan (cursor_plan.cpp) reads them to move over cells already there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace console {

// One terminal cell as drawn: what it shows and in which colours (palette numbers; on an
// 8-colour terminal the background is the base colour; in monochrome, 7 or 15 on 0, or on
// 7 for reverse video). Shape 0 stands for a cell whose look is not known.
struct Shown {
    std::uint8_t shape = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
};
static_assert(sizeof(Shown) == 3, "cells are compared as bytes");

// The foreground every blank is kept with: a blank shows only its background, and one
// form for each lets whole rows be compared at once.
inline constexpr std::uint8_t blank_fg = 0;

using Cells = std::vector<Shown>;  // by terminal row, then column

// The terminal's size in cells, and where a cell of it is kept in Cells.
struct Grid {
    int columns = 80;
    int rows = 25;
    std::size_t at(int row, int column) const {
        return static_cast<std::size_t>((row - 1) * columns + (column - 1));
    }
};

// The colours the terminal draws in now, when known.
struct Pen {
    bool known = false;
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
};

// What a frame is to bring the terminal to.
struct Target {
    Cells cells;
    int cursor_row = 1;
    int cursor_column = 1;
    bool cursor_visible = false;
};

}  // namespace console
