// An in-memory terminal (libvterm) fed with bytes, read cell by cell: what a user's
// terminal would show. pty_program.hpp feeds it from a program on a pseudo-terminal.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace testing_support {

// One terminal cell as libvterm shows it.
struct TermCell {
    std::string text;  // the glyph as UTF-8; " " for an empty cell
    // Colours as PC palette numbers 0-15 (libvterm's ANSI index mapped back: 0 black,
    // 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 bright),
    // or -1 when the cell has the terminal's default colour.
    int fg = -1;
    int bg = -1;
    bool bold = false;
};

// Rows and columns count from 1.
class VirtualTerminal {
  public:
    VirtualTerminal(int columns, int rows);
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    // Interprets `bytes` as the terminal would; returns what libvterm answers (for
    // queries), which a session may write back to the program.
    std::string feed(std::string_view bytes);
    void resize(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Colours of a cell not drawn in a palette colour (RGB, 256-colour) read as -2.
    TermCell cell(int row, int column) const;
    // One row as UTF-8 with trailing blanks cut.
    std::string row_text(int row) const;
    // All rows, each with trailing blanks cut, joined by newlines.
    std::string screen_text() const;
    bool contains(std::string_view utf8) const;
    int cursor_row() const;
    int cursor_column() const;
    bool cursor_visible() const;
    bool alt_screen() const;
    int bells() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int columns_;
    int rows_;
};

}  // namespace testing_support
