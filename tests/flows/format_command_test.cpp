// The format command: the drive key table, the question, and the shell line.
#include <gtest/gtest.h>

#include "program_flow.hpp"

namespace {

using namespace testing_support;

TEST(Format, PromptWaitsInColumn27) {
    ProgramFlow flow;
    // With no key after "f" the run ends at the prompt. The label is 25 columns long and a blank
    // follows, so the cursor waits in column 27.
    flow.run_diskcmd(keys("f"));
    const console::Screen& s = flow.last_frame();
    EXPECT_EQ(console::row_utf8(s, 3), " ║           Format a disk            ║");
    EXPECT_EQ(console::row_utf8(s, 6), "");
    EXPECT_EQ(console::row_utf8(s, 7), "Drive letter <ENTER = A>:");
    EXPECT_EQ(s.cursor_row(), 7);
    EXPECT_EQ(s.cursor_column(), 27);
}

// A letter goes into the command line in the case it was typed, "b" giving "format b:", while
// Enter stands for a capital A.
TEST(Format, DriveKeysGiveTheCommandLineAsTyped) {
    const struct {
        console::Key key;
        const char* line;
    } cases[] = {{enter, "format A:"},
                 {"a", "format a:"},
                 {"A", "format A:"},
                 {"b", "format b:"},
                 {"B", "format B:"}};
    for (const auto& c : cases) {
        ProgramFlow flow;
        // The state at the moment of the shell call is copied out here, since the screen has gone
        // back to the menu by the time the run returns.
        int width_at_shell = 0;
        std::string rows_at_shell;
        // The handler returns a value, so it can use EXPECT but not ASSERT, which needs a function
        // returning void. Its empty result counts as success: the script holds no key for a pause,
        // and the run still ends at the menu.
        flow.backend.on_shell([&](std::string_view) -> console::ShellRun {
            width_at_shell = flow.con.screen().width();
            rows_at_shell = rows_text(flow.con.screen(), 1, 3);
            EXPECT_EQ(flow.con.screen().cursor_row(), 3);
            return {};
        });
        flow.run_diskcmd(keys({"f", c.key, "y"}));
        // This has to stop the test on failure, because the next line reads the first element.
        ASSERT_EQ(flow.backend.shell_lines().size(), 1u);
        EXPECT_EQ(flow.backend.shell_lines()[0], c.line);
        EXPECT_EQ(width_at_shell, 80);
        // Rows 1 to 3 are empty and the cursor is in row 3, so the command's output starts on a
        // cleared screen.
        EXPECT_EQ(rows_at_shell, "\n\n");
        // The key was not echoed, and the question was asked for the DOS master disk.
        const console::Screen& question = flow.frame_showing("Is disk drive ready");
        EXPECT_EQ(console::row_utf8(question, 7), "Drive letter <ENTER = A>:");
        EXPECT_EQ(console::row_utf8(question, 9), "    Place DOS master disk in drive.");
        EXPECT_TRUE(flow.at_menu()) << c.line;
    }
}

TEST(Format, OtherLettersExplainThenAskAgainOnAFreshScreen) {
    // Both cases of a letter outside A and B are refused alike, and "k" ends the explanation.
    for (const char* letter : {"C", "z", "Z"}) {
        ProgramFlow flow;
        flow.run_diskcmd(keys({"f", letter, "k"}));
        const console::Screen& message = flow.frame_showing("You can only format drives A and B.");
        EXPECT_EQ(rows_text(message, 7, 11),
                  "Drive letter <ENTER = A>:\nYou can only format drives A and B.\n\n"
                  "Press a key to continue.\n")
            << letter;
        const console::Screen& fresh = flow.last_frame();
        // The explanation stood in row 8; an empty row there shows that the prompt was drawn
        // afresh and not below it.
        EXPECT_EQ(console::row_utf8(fresh, 8), "");
        EXPECT_EQ(fresh.cursor_row(), 7);
        EXPECT_EQ(fresh.cursor_column(), 27);
        EXPECT_TRUE(flow.backend.shell_lines().empty());
    }
}

TEST(Format, NonLettersBeepAndWaitWithoutAChange) {
    ProgramFlow flow;
    flow.run_diskcmd(keys({"f", "1", "-", f1, " "}));
    // Four keys, four beeps: a digit, a sign, a function key and a blank. F1 counts as one key,
    // however many characters name it.
    EXPECT_EQ(flow.backend.beeps(), 4);
    // Frame 0 is the menu and frame 1 the prompt, so the later frames are those drawn after a
    // refused key. Each must read the same as the prompt.
    for (std::size_t k = 2; k < flow.backend.frames().size(); ++k)
        EXPECT_EQ(console::screen_text(flow.frame(k)),
                  console::screen_text(flow.frame_showing("Drive letter <ENTER = A>:")));
    EXPECT_EQ(flow.last_frame().cursor_column(), 27);
}

TEST(Format, EscapeLeavesBeforeAnyQuestionAndAtTheQuestion) {
    for (const auto& script :
         {keys({"f", escape}), keys({"f", "b", escape}), keys({"f", "a", "N"})}) {
        ProgramFlow flow;
        flow.run_diskcmd(script);
        EXPECT_TRUE(flow.at_menu());
        EXPECT_TRUE(flow.backend.shell_lines().empty());
        // Escape is no letter either, but it leaves the command and must not beep as the other
        // non-letters do.
        EXPECT_EQ(flow.backend.beeps(), 0);
    }
    ProgramFlow flow;
    flow.run_diskcmd(keys({"f", escape}));
    // The disk question puts its first line in row 9, so an empty row there means Escape left from
    // the letter prompt itself.
    EXPECT_EQ(console::row_utf8(flow.frame_showing("Drive letter"), 9), "")
        << "no disk question was shown";
}

}  // namespace
