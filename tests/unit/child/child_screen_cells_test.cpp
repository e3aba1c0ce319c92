// A child's output as the cells it leaves, colours included: erases in the background the
// child set, repeats without a count, and the program's own colours once the child is
// done, whatever it left current.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child/child_screen.hpp"
#include "program_flow.hpp"
#include "text/screen.hpp"
#include "text/screen_text.hpp"

namespace {

using namespace console;

// Cells `from` to `to` of `row` all have the background `bg`.
struct Span {
    int row, from, to, bg;
};

struct EraseCase {
    const char* name;
    int start_row;  // the cursor, in column 1, when the child starts
    std::string bytes;
    std::vector<Span> spans;
};

// The screen in light grey on blue, "above" on row 1, 40 columns.
Screen grey_on_blue() {
    Screen screen;
    screen.set_colour(7, 1, 1);
    screen.clear();
    screen.print("above");
    return screen;
}

TEST(ChildScreenCells, ErasesTakeTheBackgroundTheChildSet) {
    // ANSI 41 red is PC 4, 42 green 2, 43 yellow PC 6, 45 magenta 5, 46 cyan PC 3,
    // 47 grey 7, 101 bright red PC 12.
    const EraseCase cases[] = {
        {"to the end of the row",
         2,
         "ab\x1b[41m\x1b[K",
         {{2, 1, 2, 1}, {2, 3, 40, 4}, {3, 1, 40, 1}}},
        {"the whole row", 2, "ab\x1b[42m\x1b[2K", {{1, 1, 40, 1}, {2, 1, 40, 2}, {3, 1, 40, 1}}},
        {"to the start of the row", 2, "abc\x1b[101m\x1b[1K", {{2, 1, 4, 12}, {2, 5, 40, 1}}},
        {"below the cursor", 3, "\x1b[43m\x1b[J", {{2, 1, 40, 1}, {3, 1, 40, 6}, {25, 1, 40, 6}}},
        {"above the cursor", 3, "\x1b[45m\x1b[1J", {{1, 1, 40, 5}, {3, 1, 1, 5}, {3, 2, 40, 1}}},
        {"the whole screen", 3, "\x1b[46m\x1b[2J", {{1, 1, 40, 3}, {25, 1, 40, 3}}},
        {"a count of characters", 2, "\x1b[45m\x1b[5X", {{2, 1, 5, 5}, {2, 6, 40, 1}}},
        {"a line scrolled in at the bottom", 25, "\x1b[47m\n", {{24, 1, 40, 1}, {25, 1, 40, 7}}},
        {"a line inserted", 2, "\x1b[41m\x1b[L", {{2, 1, 40, 4}, {3, 1, 40, 1}}},
        {"characters deleted", 2, "abc\x1b[42m\x1b[1G\x1b[2P", {{2, 1, 38, 1}, {2, 39, 40, 2}}},
        {"back to the screen's own after a reset", 2, "\x1b[41m\x1b[0m\x1b[K", {{2, 1, 40, 1}}},
    };
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen = grey_on_blue();
        screen.locate(c.start_row, 1);
        {
            ChildScreen shown(screen);
            shown.feed(c.bytes);
        }
        for (const Span& s : c.spans)
            for (int column = s.from; column <= s.to; ++column)
                ASSERT_EQ(screen.cell(s.row, column).bg, s.bg)
                    << "row " << s.row << " column " << column;
    }
}

TEST(ChildScreenCells, RepeatsWithoutACountWriteOnce) {
    const struct {
        const char* name;
        std::string bytes;
        std::string row;
        int column;  // the cursor afterwards
    } cases[] = {
        {"no count", "a\x1b[b", "aa", 3},
        {"a count of 0", "a\x1b[0b", "aa", 3},
        {"a count of 1", "a\x1b[1b", "aa", 3},
        {"an empty count then text", "xy\x1b[bz", "xyyz", 5},
        {"a count of 3", "q\x1b[3b", "qqqq", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen = grey_on_blue();
        screen.locate(2, 1);
        {
            ChildScreen shown(screen);
            shown.feed("\x1b[31m" + c.bytes);
        }
        EXPECT_EQ(row_utf8(screen, 2), c.row);
        EXPECT_EQ(screen.cursor_column(), c.column);
        for (int column = 1; column < c.column; ++column)
            EXPECT_EQ(screen.cell(2, column).fg, 4) << "column " << column;
    }
}

// A format command that leaves red on bright yellow current, with or without a line end,
// and ends well or badly: the menu afterwards is the menu in every cell.
TEST(ChildScreenCells, TheMenuKeepsItsColoursAfterAChildsColours) {
    testing_support::ProgramFlow fresh;
    fresh.run_diskcmd({});
    const Screen& menu = fresh.last_frame();
    const struct {
        const char* name;
        ShellRun run;
        std::vector<Key> keys;  // after format, drive A, yes
    } cases[] = {
        {"ends well", {"\x1b[31;103mleft red\r\n", 0}, {}},
        {"ends well mid-row, after an erase", {"\x1b[44;93m\x1b[2Jleft blue", 0}, {}},
        {"fails", {"\x1b[1;35;42mInvalid drive", 1}, {"k"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ProgramFlow flow;
        flow.backend.on_shell([&](std::string_view) { return c.run; });
        std::vector<Key> script = testing_support::keys("fay");
        script.insert(script.end(), c.keys.begin(), c.keys.end());
        flow.run_diskcmd(script);
        ASSERT_TRUE(flow.at_menu());
        const Screen& after = flow.last_frame();
        EXPECT_EQ(after.foreground(), menu.foreground());
        EXPECT_EQ(after.background(), menu.background());
        EXPECT_EQ(after.border(), menu.border());
        for (int row = 1; row <= Screen::rows; ++row)
            for (int column = 1; column <= menu.width(); ++column) {
                const Cell& want = menu.cell(row, column);
                const Cell& got = after.cell(row, column);
                ASSERT_TRUE(got.glyph == want.glyph && got.bg == want.bg &&
                            (got.glyph == ' ' || got.fg == want.fg))
                    << "row " << row << " column " << column;
            }
    }
}

}  // namespace
