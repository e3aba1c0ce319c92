// The quit command: the question, the check for the menu program, and the hand-over.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "program_flow.hpp"

namespace {

using namespace testing_support;

// The tests send "q" to the disk commands and follow each answer: N goes back to the menu, Y
// without a menu program reports an error by number, and Y with one draws the loading screen and
// hands over. This helper puts an executable menu.exe on drive C and has to run before
// run_diskcmd(), which looks for the program while it plays the keys.
void make_menu_program(const TempDir& dir) {
    const auto path = dir.write("menu.exe", "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
}

TEST(Quit, QuestionScreenInItsColours) {
    ProgramFlow flow;
    flow.run_diskcmd(keys("q"));
    const console::Screen& s = flow.last_frame();
    EXPECT_EQ(
        rows_text(s, 1, 4),
        "    Load - Menu\n    Place program disk in drive.\n    Is disk drive ready (Y/N)?\n");
    EXPECT_EQ(s.cell(1, 5).fg, 7);
    EXPECT_EQ(s.cell(2, 5).fg, 11);
    EXPECT_EQ(s.cell(3, 5).fg, 11);
    // The question takes columns 5 to 30, so column 31 is the first cell after its question mark.
    EXPECT_EQ(s.cell(3, 31).glyph, ' ');
    // The question was printed in 11, so this checks that the colour is set back to 7 afterwards.
    EXPECT_EQ(s.foreground(), 7);
    EXPECT_EQ(s.cursor_row(), 4);
    EXPECT_EQ(s.cursor_column(), 1);
}

TEST(Quit, NoTouchesNothingAndOtherKeysAreIgnored) {
    ProgramFlow flow;
    // With the program in place, a missing file cannot be the reason that no hand-over happens.
    make_menu_program(flow.drive_c);
    flow.run_diskcmd(keys({"q", escape, "x", enter, "N"}));
    for (std::size_t k = 2; k <= 4; ++k)
        EXPECT_EQ(console::row_utf8(flow.frame(k), 1), "    Load - Menu");
    EXPECT_TRUE(flow.at_menu());
    EXPECT_FALSE(flow.handed_over());
}

TEST(Quit, MissingMenuShowsItsNumberThenErrorsReportAgain) {
    ProgramFlow flow;
    // The first "y" finds no menu program and "k" leaves the error; the "e" command then fails on
    // a name that does not exist. That second failure must be reported in words, which shows that
    // the numbered report belongs to the quit command alone.
    flow.run_diskcmd(keys({"q", "y", "k", "e", "NOPE", enter, "y", "y", "k"}));
    const console::Screen& check = flow.frame_showing("Disk error #53");
    EXPECT_EQ(rows_text(check, 1, 7),
              "    Load - Menu\n    Place program disk in drive.\n    Is disk drive ready (Y/N)?\n"
              "Disk error #53\n\nPress any key to continue\n");
    const console::Screen& report = flow.frame_showing("File not found.");
    EXPECT_EQ(console::row_utf8(report, 2), "File not found.");
    EXPECT_TRUE(flow.at_menu());
    EXPECT_FALSE(flow.handed_over());
}

TEST(Quit, LoadingScreenThenHandOverToTheMenuProgram) {
    ProgramFlow flow;
    make_menu_program(flow.drive_c);
    flow.run_diskcmd(keys({"q", "Y"}));
    // An ASSERT is needed here, since the next line indexes the first hand-over and would read
    // past an empty list.
    ASSERT_TRUE(flow.handed_over());
    EXPECT_EQ(flow.backend.hand_overs()[0], flow.drive_c.str() + "/menu.exe");
    // The loading screen is drawn after the last key was read, so it is taken from the live screen
    // and not from a frame recorded at a prompt.
    const console::Screen& s = flow.con.screen();
    EXPECT_EQ(console::row_utf8(s, 1), "");
    // The loading rows are blanks on black: nothing to see.
    for (int r = 2; r <= 6; ++r) {
        EXPECT_EQ(console::row_utf8(s, r), "") << r;
        EXPECT_EQ(s.cell(r, 1).bg, 0);
    }
    EXPECT_EQ(console::row_utf8(s, 7), "              loading...");
    EXPECT_EQ(s.cell(7, 14).glyph, ' ');
    EXPECT_EQ(s.cell(7, 15).glyph, 'l');
    EXPECT_EQ(console::row_utf8(s, 8), "");
    EXPECT_EQ(rows_text(s, 9, 13),
              " ╔════════════════════════════════════╗\n"
              " ║                                    ║\n"
              " ║           Systems Menu             ║\n"
              " ║                                    ║\n"
              " ╚════════════════════════════════════╝");
    EXPECT_EQ(s.cell(9, 2).fg, 14);
    EXPECT_EQ(s.foreground(), 7);
}

TEST(Quit, FailedHandOverIsReportedUnderTheLoadingBanner) {
    ProgramFlow flow;
    make_menu_program(flow.drive_c);
    // The program exists, so the lookup succeeds and the failure comes from the exec itself, after
    // the banner on rows 9 to 13 is drawn. The error therefore starts on row 14, not on row 4 as
    // for a missing program.
    flow.backend.fail_exec(57);
    flow.run_diskcmd(keys({"q", "y", "k"}));
    const console::Screen& s = flow.frame_showing("Disk error #57");
    EXPECT_EQ(rows_text(s, 14, 16), "Disk error #57\n\nPress any key to continue");
    EXPECT_TRUE(flow.at_menu());
}

}  // namespace
