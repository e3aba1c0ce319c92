// The erase command, screen by screen, over temporary drives.
#include <gtest/gtest.h>

#include "program_flow.hpp"

namespace {

using namespace testing_support;

// Rows are joined by line ends with trailing blanks dropped: rows 6 and 7 are empty, row 8 holds
// the label and row 9 is empty. The empty row 9 matters, since the check question is drawn there.
const char* const entry_screen_rows_6_to_9 = "\n\n  File name:\n";

// The second file is there to show that an erase takes the named file and leaves its neighbour.
struct EraseFlow : ::testing::Test {
    ProgramFlow flow;
    void SetUp() override {
        flow.drive_c.write("REPORT.WKS", "report bytes");
        flow.drive_c.write("OTHER.WKS", "other bytes");
    }
};

TEST_F(EraseFlow, BothAnswersThenTheFileAndOnlyItIsGone) {
    // The first "y" accepts the typed name at the check, the second answers the disk question; the
    // file goes after both. No key follows, so a pause on success would keep the run from the
    // menu.
    flow.run_diskcmd(keys({"e", "REPORT.WKS", enter, "y", "y"}));
    EXPECT_FALSE(flow.drive_c.exists("REPORT.WKS"));
    EXPECT_EQ(flow.drive_c.read("OTHER.WKS"), "other bytes");
    EXPECT_TRUE(flow.at_menu()) << "nothing is shown on success";

    // The entry screen with the field waiting in column 14.
    const console::Screen& entry = flow.frame_showing("File name:");
    EXPECT_EQ(console::row_utf8(entry, 3), " ║           Erase a file             ║");
    EXPECT_EQ(rows_text(entry, 6, 9), entry_screen_rows_6_to_9);
    EXPECT_EQ(entry.cursor_row(), 8);
    // The label ends in column 12 and a blank follows, hence column 14.
    EXPECT_EQ(entry.cursor_column(), 14);
    // The check under the typed name.
    const console::Screen& check = flow.frame_showing("Is this correct");
    EXPECT_EQ(console::row_utf8(check, 8), "  File name: REPORT.WKS");
    EXPECT_EQ(console::row_utf8(check, 9), "   Is this correct? (y or n)");
    // The question ends in column 28 (3 blanks, 16 characters, a blank, then 8), so column 29 is
    // where anything drawn after it would show.
    EXPECT_EQ(check.cell(9, 29).glyph, ' ');
    // The confirmation screen.
    const console::Screen& confirm = flow.frame_showing("Is disk drive ready");
    EXPECT_EQ(console::row_utf8(confirm, 3), " ║           Erase a file             ║");
    // Rows 6 to 8 are empty, the disk question takes rows 9 and 10, and the name to be erased
    // stands in row 14 after three more empty rows.
    EXPECT_EQ(rows_text(confirm, 6, 14),
              "\n\n\n    Place data disk in drive.\n    Is disk drive ready (Y/N)?\n\n\n\n"
              "  Erase file: REPORT.WKS");
}

TEST_F(EraseFlow, MissingFileReportsFileNotFound) {
    // A missing name passes the check and the disk question like any other; the failure shows
    // after the second "y", and "k" ends the pause.
    flow.run_diskcmd(keys({"e", "NOPE.TXT", enter, "y", "y", "k"}));
    const console::Screen& report = flow.frame_showing("File not found.");
    EXPECT_EQ(console::row_utf8(report, 2), "File not found.");
    EXPECT_EQ(console::row_utf8(report, 3), "Press any key to continue");
    EXPECT_TRUE(flow.at_menu());
}

// The script refuses OTHER.WKS with "N", types REPORT.WKS, and presses "x" at the check, which is
// neither answer and leaves the question standing. "Y" then accepts the name and "y" answers the
// disk question.
TEST_F(EraseFlow, UpperCaseAnswersActLikeLowerCase) {
    // N at the check gives a fresh entry screen; Y goes on.
    flow.run_diskcmd(keys({"e", "OTHER.WKS", enter, "N", "REPORT.WKS", enter, "x", "Y", "y"}));
    // The check screen shows "File name:" as well, so that text alone does not tell the entry
    // screen from it.
    const console::Screen& fresh = flow.frame_showing("File name:", "Is this correct");
    EXPECT_EQ(rows_text(fresh, 6, 9), entry_screen_rows_6_to_9);
    EXPECT_FALSE(flow.drive_c.exists("REPORT.WKS"));
    // The refused name must be forgotten, not erased along with the accepted one.
    EXPECT_TRUE(flow.drive_c.exists("OTHER.WKS"));
}

TEST_F(EraseFlow, EnterOnAnEmptyFieldRedrawsTheEntryScreen) {
    // With no name typed there is nothing to check, so Enter leads back to the entry screen and
    // not to the question in row 9.
    flow.run_diskcmd(keys({"e", enter}));
    EXPECT_EQ(rows_text(flow.last_frame(), 6, 9), entry_screen_rows_6_to_9);
    EXPECT_EQ(flow.last_frame().cursor_column(), 14);
}

TEST_F(EraseFlow, EscapeInFieldOrAtDiskQuestionToMenu) {
    for (const auto& script :
         {keys({"e", "REP", escape}), keys({"e", "REPORT.WKS", enter, "y", escape}),
          keys({"e", "REPORT.WKS", enter, "y", "n"})}) {
        // Each script needs its own drive and frames, so that one run's result cannot pass for
        // another's.
        ProgramFlow f;
        f.drive_c.write("REPORT.WKS", "report bytes");
        f.run_diskcmd(script);
        EXPECT_TRUE(f.at_menu());
        EXPECT_EQ(f.drive_c.read("REPORT.WKS"), "report bytes");
    }
}

TEST_F(EraseFlow, EscapeAtTheCheckIsIgnored) {
    // Unlike the name field and the disk question, the check has no way out by Escape. The script
    // ends there, so the last frame must still show the question.
    flow.run_diskcmd(keys({"e", "REPORT.WKS", enter, escape}));
    EXPECT_EQ(console::row_utf8(flow.last_frame(), 9), "   Is this correct? (y or n)");
}

// A name with "b:" is looked for on drive B and one without a drive letter on drive C, both
// without regard to case. The second "e" has to reach the menu directly, which also shows that a
// successful erase waits for no key.
TEST_F(EraseFlow, NamesOnDriveBAndInAnotherCaseAreFound) {
    flow.drive_b.write("DATA.TXT", "b data");
    flow.run_diskcmd(
        keys({"e", "b:data.txt", enter, "y", "y", "e", "report.wks", enter, "y", "y"}));
    EXPECT_FALSE(flow.drive_b.exists("DATA.TXT"));
    EXPECT_FALSE(flow.drive_c.exists("REPORT.WKS"));
    EXPECT_TRUE(flow.drive_c.exists("OTHER.WKS"));
    EXPECT_TRUE(flow.at_menu());
}

}  // namespace
