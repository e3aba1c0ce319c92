// The rename command, screen by screen, over temporary drives.
#include <gtest/gtest.h>

#include "program_flow.hpp"

namespace {

using namespace testing_support;

// A full rename is scripted as "r", the old name, the new name, "y" at the check and "y" at the
// disk question; the tests stop or turn aside at each of these steps. They then compare the
// recorded frames and the files left on the drives. GoogleTest builds a new fixture for each test,
// so every one starts with these two files, whose different contents show which file ended up
// under which name.
struct RenameFlow : ::testing::Test {
    ProgramFlow flow;
    void SetUp() override {
        flow.drive_c.write("OLD.WKS", "old bytes");
        flow.drive_c.write("TAKEN.WKS", "taken bytes");
    }
};

TEST_F(RenameFlow, RenamesAfterTheCheckAndTheDiskQuestion) {
    flow.run_diskcmd(keys({"r", "OLD.WKS", enter, "NEW.WKS", enter, "y", "y"}));
    EXPECT_FALSE(flow.drive_c.exists("OLD.WKS"));
    EXPECT_EQ(flow.drive_c.read("NEW.WKS"), "old bytes");
    EXPECT_TRUE(flow.at_menu());

    // Later frames carry this label too, but the empty field and the cursor on row 9 fit only the
    // first prompt.
    const console::Screen& old_field = flow.frame_showing("Old file name:");
    EXPECT_EQ(console::row_utf8(old_field, 3), " ║          Rename a file             ║");
    EXPECT_EQ(console::row_utf8(old_field, 9), "  Old file name:");
    EXPECT_EQ(old_field.cursor_row(), 9);
    // The label ends in column 16 and one blank follows, so typing starts in column 18.
    EXPECT_EQ(old_field.cursor_column(), 18);
    const console::Screen& new_field = flow.frame_showing("New file name:");
    EXPECT_EQ(console::row_utf8(new_field, 9), "  Old file name: OLD.WKS");
    EXPECT_EQ(console::row_utf8(new_field, 12), "  New file name:");
    EXPECT_EQ(new_field.cursor_row(), 12);
    EXPECT_EQ(new_field.cursor_column(), 18);
    const console::Screen& check = flow.frame_showing("Is this correct");
    EXPECT_EQ(rows_text(check, 12, 17),
              "  New file name: NEW.WKS\n\n\n\n   Is this correct (Y/N)?\n");
    const console::Screen& confirm = flow.frame_showing("Is disk drive ready");
    // Row 6 comes first in this text, which puts the question on rows 9 and 10 and the names on
    // row 15, with the new name starting in column 23.
    EXPECT_EQ(rows_text(confirm, 6, 16),
              "\n\n\n    Place data disk in drive.\n    Is disk drive ready (Y/N)?\n\n\n"
              "  Old name            New name\n"
              "  ----------------------------\n"
              "  OLD.WKS             NEW.WKS\n");
}

TEST_F(RenameFlow, ExistingTargetIsNotReplaced) {
    // The last "k" dismisses the report; without it the run would not get back to the menu.
    flow.run_diskcmd(keys({"r", "OLD.WKS", enter, "TAKEN.WKS", enter, "y", "y", "k"}));
    const console::Screen& report = flow.frame_showing("File already exists");
    EXPECT_EQ(console::row_utf8(report, 2), "File already exists; not renamed.");
    EXPECT_EQ(flow.drive_c.read("OLD.WKS"), "old bytes");
    EXPECT_EQ(flow.drive_c.read("TAKEN.WKS"), "taken bytes");
    EXPECT_TRUE(flow.at_menu());
}

TEST_F(RenameFlow, EmptyNewNameStartsAgainAtTheOldName) {
    // The second Enter is pressed on an empty new name, and the script ends there, so the last
    // frame is the screen that follows it.
    flow.run_diskcmd(keys({"r", "OLD.WKS", enter, enter}));
    const console::Screen& s = flow.last_frame();
    EXPECT_EQ(console::row_utf8(s, 9), "  Old file name:");
    // Row 12 must lose its label as well: the whole form is drawn again, not just the field.
    EXPECT_EQ(console::row_utf8(s, 12), "");
    EXPECT_EQ(s.cursor_row(), 9);
    EXPECT_EQ(s.cursor_column(), 18);
}

TEST_F(RenameFlow, TwentyCharacterOldNameNewNameAtColumn23) {
    // Twenty characters from column 3 fill the row up to column 22, so the new name follows in
    // column 23 with no blank between them.
    const std::string long_name = "ABCDEFGHIJKLMNOPQRST";
    flow.drive_c.write(long_name, "long");
    flow.run_diskcmd(keys({"r", long_name, enter, "N.WKS", enter, "Y", "n"}));
    const console::Screen& confirm = flow.frame_showing("Is disk drive ready");
    EXPECT_EQ(console::row_utf8(confirm, 15), "  ABCDEFGHIJKLMNOPQRSTN.WKS");
    EXPECT_EQ(confirm.cell(15, 23).glyph, 'N');
    EXPECT_TRUE(flow.drive_c.exists(long_name)) << "n at the disk question touches nothing";
    EXPECT_TRUE(flow.at_menu());
}

TEST_F(RenameFlow, NAtTheCheckGivesAFreshScreen) {
    flow.run_diskcmd(keys({"r", "OLD.WKS", enter, "X.WKS", enter, "N"}));
    const console::Screen& s = flow.last_frame();
    EXPECT_EQ(console::row_utf8(s, 9), "  Old file name:");
    // Row 16 held the check question, which must be gone from the new form.
    EXPECT_EQ(console::row_utf8(s, 16), "");
}

TEST_F(RenameFlow, EscapeInEitherFieldBackToTheMenu) {
    for (const auto& script :
         {keys({"r", "OL", escape}), keys({"r", "OLD.WKS", enter, "NE", escape})}) {
        // Each script gets its own flow, so the first run's keys and frames cannot affect the
        // second. SetUp() fills only the fixture's flow, so the file is written again here.
        ProgramFlow f;
        f.drive_c.write("OLD.WKS", "old bytes");
        f.run_diskcmd(script);
        EXPECT_TRUE(f.at_menu());
        EXPECT_TRUE(f.drive_c.exists("OLD.WKS"));
    }
}

TEST_F(RenameFlow, OtherCaseAndDriveBNamesAreFound) {
    flow.drive_b.write("SALES.WKS", "sales");
    // Two renames run in one session: the first finds OLD.WKS from a lower-case name, the second
    // keeps to drive B through the prefix on both names. The second "r" works only if the first
    // rename has returned to the menu.
    flow.run_diskcmd(keys({"r", "old.wks", enter, "Fresh.wks", enter, "y", "y", "r", "B:SALES.WKS",
                           enter, "B:Q1.WKS", enter, "y", "y"}));
    EXPECT_EQ(flow.drive_c.read("Fresh.wks"), "old bytes") << "the new name is made as typed";
    EXPECT_EQ(flow.drive_b.read("Q1.WKS"), "sales");
    EXPECT_TRUE(flow.at_menu());
}

}  // namespace
