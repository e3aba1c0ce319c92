// The writing rules of the screen model, as a table of cases.
#include <gtest/gtest.h>

#include <functional>

#include "services/console.hpp"
#include "services/virtual_backend.hpp"
#include "text/screen.hpp"
#include "text/screen_text.hpp"

namespace {

using console::Screen;

// Drives console::Screen through short runs of printing, moving, clearing and changing width, then
// checks where the cursor stands and what the cells hold. Each table entry carries a function that
// acts on a fresh screen; one parameterised test runs it and compares the cursor and the text of a
// single row. The plain tests after the table look at cell colours, at row order after many
// scrolls, and at a number printed through a Console on the virtual backend. Rows and columns
// count from 1.
struct WriteCase {
    // Also becomes the name of the generated test, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    int width;
    std::function<void(Screen&)> act;
    int row, column;  // cursor afterwards
    int check_row;    // a row whose text is checked
    std::string text;
};

class WriteRules : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteRules, Rule) {
    const WriteCase& c = GetParam();
    Screen s;
    // Set before the steps run, so a case that calls set_width itself tests a change from this
    // width or a repeat of it.
    s.set_width(c.width);
    c.act(s);
    EXPECT_EQ(s.cursor_row(), c.row);
    EXPECT_EQ(s.cursor_column(), c.column);
    std::string row = s.row_text(c.check_row);
    // Unwritten cells read back as blanks. They are trimmed here, so an expected text must not end
    // in a blank, and an untouched row compares equal to the empty string.
    while (!row.empty() && row.back() == ' ')
        row.pop_back();
    EXPECT_EQ(row, c.text);
}

// Exactly one full row at width 40: printed from column 1, it fills the last column and brings on
// the wrap.
const std::string forty(40, 'x');

INSTANTIATE_TEST_SUITE_P(
    Screen, WriteRules,
    ::testing::Values(
        WriteCase{"print_advances", 40, [](Screen& s) { s.print("abc"); }, 1, 4, 1, "abc"},
        WriteCase{"last_column_wraps_at_once", 40, [](Screen& s) { s.print(forty); }, 2, 1, 1,
                  forty},
        WriteCase{"wrap_then_end_line_empty_row", 40,
                  [](Screen& s) {
                      s.print(forty);
                      // The fortieth character has already taken the cursor to row 2, so this line
                      // end goes on to row 3 and row 2 stays empty.
                      s.end_line();
                      s.print("z");
                  },
                  3, 2, 3, "z"},
        WriteCase{"39_then_end_line_moves_one_row", 40,
                  [](Screen& s) {
                      // One short of a full row: the cursor waits in column 40 of row 1, so only
                      // the line end moves it down.
                      s.print(std::string(39, 'x'));
                      s.end_line();
                  },
                  2, 1, 1, std::string(39, 'x')},
        WriteCase{"long_text_runs_on_to_next_row", 40,
                  [](Screen& s) { s.print(std::string(45, 'y')); }, 2, 6, 2, "yyyyy"},
        WriteCase{"eighty_columns_wrap_at_eighty", 80,
                  [](Screen& s) { s.print(std::string(81, 'w')); }, 2, 2, 2, "w"},
        WriteCase{"row_25_stops_in_last_column", 40,
                  [](Screen& s) {
                      s.locate(25, 38);
                      // Columns 38 to 40 take a, b and c. There is no row below to wrap to, so d,
                      // e and f are lost and the cursor stays in column 40.
                      s.print("abcdef");
                  },
                  25, 40, 25, std::string(37, ' ') + "abc"},
        WriteCase{"row_25_text_does_not_scroll", 40,
                  [](Screen& s) {
                      s.print("top");
                      s.locate(25, 1);
                      s.print(forty);
                  },
                  25, 40, 1, "top"},
        WriteCase{"end_line_on_row_25_scrolls", 40,
                  [](Screen& s) {
                      s.print("top");
                      s.end_line();
                      s.print("second");
                      s.locate(25, 1);
                      s.print("bottom");
                      // Everything moves up one row: "top" leaves the screen and "second" arrives
                      // in row 1.
                      s.end_line();
                  },
                  25, 1, 1, "second"},
        WriteCase{"scrolled_row_moves_up", 40,
                  [](Screen& s) {
                      s.locate(25, 1);
                      s.print("bottom");
                      s.end_line();
                  },
                  25, 1, 24, "bottom"},
        WriteCase{"tab_to_only_moves", 40,
                  [](Screen& s) {
                      s.print("ab");
                      // The cursor goes from column 3 to column 7, so c follows four blanks and
                      // leaves the cursor in column 8.
                      s.tab_to(7);
                      s.print("c");
                  },
                  1, 8, 1, "ab    c"},
        WriteCase{"tab_to_current_column_stays", 40,
                  [](Screen& s) {
                      s.locate(3, 7);
                      s.tab_to(7);
                  },
                  3, 7, 3, ""},
        WriteCase{"locate_column_keeps_row", 40,
                  [](Screen& s) {
                      s.locate(9, 18);
                      s.locate_column(4);
                      s.print("q");
                  },
                  9, 5, 9, "   q"},
        WriteCase{"width_change_clears_and_homes", 40,
                  [](Screen& s) {
                      s.locate(5, 5);
                      s.print("gone");
                      s.set_width(80);
                  },
                  1, 1, 5, ""},
        WriteCase{"same_width_keeps_the_screen", 40,
                  [](Screen& s) {
                      s.locate(5, 5);
                      s.print("kept");
                      // Asking for the width already in force is no change: the text stays, and so
                      // does the cursor in column 9, just after the four letters written from
                      // column 5.
                      s.set_width(40);
                  },
                  5, 9, 5, "    kept"},
        WriteCase{"clear_homes", 40,
                  [](Screen& s) {
                      s.locate(12, 30);
                      s.print("x");
                      s.clear();
                  },
                  1, 1, 12, ""},
        // Row 25 full leaves the cursor waiting there; a clear ends the wait.
        WriteCase{"row_25_full_then_clear_shows_text_at_once", 40,
                  [](Screen& s) {
                      s.locate(25, 1);
                      s.print(forty);
                      s.clear();
                      s.print("next");
                  },
                  1, 5, 1, "next"},
        WriteCase{"row_25_full_then_width_change_shows_text_at_once", 40,
                  [](Screen& s) {
                      s.locate(25, 1);
                      s.print(forty);
                      s.set_width(80);
                      s.print("next");
                  },
                  1, 5, 1, "next"},
        WriteCase{"control_bytes_are_glyphs", 40, [](Screen& s) { s.print("\x1b[2J\r\n\a"); }, 1, 8,
                  1, "\x1b[2J\r\n\a"}),
    [](const ::testing::TestParamInfo<WriteCase>& p) { return std::string(p.param.name); });

TEST(Screen, CellsTakeTheColoursCurrentWhenWritten) {
    Screen s;
    s.set_colour(14, 1, -1);
    s.print("a");
    // An argument of -1 keeps the colour in force, so b changes its foreground to 3 but still gets
    // background 1.
    s.set_colour(3, -1, -1);
    s.print("b");
    EXPECT_EQ(s.cell(1, 1), (console::Cell{'a', 14, 1}));
    EXPECT_EQ(s.cell(1, 2), (console::Cell{'b', 3, 1}));
    // A clear fills with the current colours, so blank cells keep the background.
    s.set_colour(7, 4, -1);
    s.clear();
    EXPECT_EQ(s.cell(25, 40), (console::Cell{' ', 7, 4}));
}

TEST(Screen, ScrollFillsTheNewRowWithCurrentColours) {
    Screen s;
    s.locate(25, 1);
    s.set_colour(7, 2, -1);
    s.end_line();
    // Only the row brought in at the bottom takes background 2; the old row 25, now row 24, keeps
    // the 0 it had.
    EXPECT_EQ(s.cell(25, 1).bg, 2);
    EXPECT_EQ(s.cell(24, 1).bg, 0);
}

TEST(Screen, ManyScrollsKeepRowOrder) {
    Screen s;
    for (int i = 0; i < 1000; ++i) {
        s.print(std::to_string(i));
        s.end_line();
    }
    // Each number's line end leaves the cursor on an empty row 25 once the screen is full. The
    // last number, 999, is then in row 24, and row 1, 23 rows higher, holds 999 - 23 = 976.
    EXPECT_EQ(console::row_utf8(s, 24), "999");
    EXPECT_EQ(console::row_utf8(s, 1), "976");
    EXPECT_EQ(console::row_utf8(s, 25), "");
}

TEST(Screen, PrintNumberWritesTheDigitsAlone) {
    console::VirtualBackend backend;
    console::Disk disk{console::DriveTable(".")};
    console::Console con(backend, disk);
    con.print_text("#");
    con.print_number(61);
    con.print_text("|");
    con.print_number(-5);
    // No blank stands before 61 in place of a sign, and none follows either number.
    EXPECT_EQ(console::row_utf8(con.screen(), 1), "#61|-5");
}

}  // namespace
