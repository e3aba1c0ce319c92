// The program's own colours after a shell dialogue whose child set colours of its own
// and scrolled in them: the pause under its output and the screens after it are drawn as
// the program draws them, not in what the child left.
#include <gtest/gtest.h>

#include <string>

#include "program_flow.hpp"

namespace {

using namespace testing_support;

TEST(DialogueColours, AfterAChildThatScrolledInItsOwnColours) {
    ProgramFlow flow;
    flow.backend.on_shell([](std::string_view) {
        // Yellow on blue, never set back, over more lines than the screen has.
        std::string output = "\x1b[1;33;44m";
        for (int i = 1; i <= 30; ++i)
            output += "line " + std::to_string(i) + "\r\n";
        return console::ShellRun{output + "Invalid drive\r\n", 1};
    });
    flow.run_diskcmd(keys({"f", enter, "y", "k"}));
    ASSERT_EQ(flow.backend.shell_lines().size(), 1u);

    const console::Screen& pause = flow.frame_showing("Press any key to continue");
    ASSERT_EQ(console::row_utf8(pause, 25), "Press any key to continue");
    ASSERT_EQ(console::row_utf8(pause, 24), "Invalid drive");
    EXPECT_EQ(pause.cell(24, 1), (console::Cell{'I', 14, 1})) << "the child's own colours";
    for (int column = 1; column <= 25; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(pause.cell(25, column).fg, 7);
        EXPECT_EQ(pause.cell(25, column).bg, 0);
    }

    // The menu after it, cell for cell the menu before it.
    const console::Screen& before = flow.frame(0);
    const console::Screen& after = flow.last_frame();
    ASSERT_TRUE(shows_menu(after));
    for (int row = 1; row <= console::Screen::rows; ++row)
        for (int column = 1; column <= after.width(); ++column)
            ASSERT_EQ(after.cell(row, column), before.cell(row, column))
                << "row " << row << " column " << column;
}

}  // namespace
