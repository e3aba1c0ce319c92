// The plain-language report of a disk failure, for every row of its table.
#include <gtest/gtest.h>

#include "diskcmd.hpp"
#include "program_flow.hpp"

namespace {

using namespace testing_support;

// Several numbers share a message, as 52, 75 and 76 do. A number without a message of its own, 0
// included, is shown as it is after "#".
TEST(ErrorReport, MessageForEveryNumber) {
    const struct {
        int number;
        const char* message;
    } cases[] = {
        {53, "File not found."},
        {64, "Bad filename was used."},
        {52, "Bad drive or path."},
        {75, "Bad drive or path."},
        {76, "Bad drive or path."},
        {25, "Invalid drive or not connected."},
        {57, "Invalid drive or not connected."},
        {24, "Invalid drive or not connected."},
        {68, "Invalid drive or not connected."},
        {72, "Disk is probably bad."},
        {58, "File already exists; not renamed."},
        {71, "No disk inserted, or drive door open."},
        {70, "Disk is write-protected."},
        {61, "Unexpected disk error #61"},
        {51, "Unexpected disk error #51"},
        {74, "Unexpected disk error #74"},
        {0, "Unexpected disk error #0"},
    };
    for (const auto& c : cases) {
        ProgramFlow flow;
        // The report waits for a key before it returns, so the key has to be queued before the
        // call.
        flow.backend.type(keys("k"));
        diskcmd::DiskCmd p(flow.con);
        // Text left on the screen beforehand shows that the report clears it: row 1 must come out
        // empty.
        flow.con.print_text("old text");
        diskcmd::disk_error_report(p, console::DiskError(c.number));
        // The report is the first frame drawn, so printing the old text made no frame of its own.
        const console::Screen& s = flow.frame(0);
        EXPECT_EQ(rows_text(s, 1, 4),
                  std::string("\n") + c.message + "\nPress any key to continue\n")
            << c.number;
        // With no hint given, nothing follows the prompt; row 5 is where a hint would begin.
        EXPECT_EQ(console::row_utf8(s, 5), "");
        EXPECT_EQ(s.cursor_row(), 4);
        // One key ends the pause; taking more would swallow what was typed for the next screen.
        EXPECT_EQ(flow.backend.keys_used(), 1u);
    }
}

TEST(ErrorReport, HintBelowTheTwoRowsBrokenAtBlanks) {
    // The lengths are chosen for a 40-column row: "/tmp/" and 35 letters fill it exactly, and the
    // 11 letters after them have to go on the next row. The whole word is 53 columns long, so no
    // break at a blank could make it fit.
    const std::string a35(35, 'a');
    const std::string a11(11, 'a');
    const struct {
        int width;
        std::string hint;
        std::string rows;  // rows 4 to 8
    } cases[] = {
        {40, "Install the Debian package mtools.", "\nInstall the Debian package mtools.\n\n\n"},
        // Broken at the last blank that fits; a row filled to its end is followed by the
        // next at once.
        {40, "A journal of a change whose sectors hold other bytes is kept: x.journal",
         "\nA journal of a change whose sectors hold\nother bytes is kept: x.journal\n\n"},
        // A word longer than a row is cut at the row's end.
        {40, "Folder /tmp/" + a35 + a11 + "/b is not yours.",
         "\nFolder\n/tmp/" + a35 + "\n" + a11 + "/b is not yours.\n"},
        {80, "A journal of a change whose sectors hold other bytes is kept: x.journal",
         "\nA journal of a change whose sectors hold other bytes is kept: x.journal\n\n\n"},
    };
    // The journal hint is run at both widths. Its first 40 characters end with "hold", filling a
    // narrow row, while all 71 fit in one row of 80.
    for (const auto& c : cases) {
        ProgramFlow flow;
        flow.backend.type(keys("k"));
        diskcmd::DiskCmd p(flow.con);
        // The width is set before the report because the hint is broken to the width of the screen
        // in use.
        flow.con.set_width(c.width);
        diskcmd::disk_error_report(p, console::DiskError(72, "A:X", c.hint));
        const console::Screen& s = flow.frame(0);
        // A hint must not move the message or the prompt; it starts in row 5, below an empty row
        // 4.
        EXPECT_EQ(rows_text(s, 1, 3), "\nDisk is probably bad.\nPress any key to continue")
            << c.hint;
        EXPECT_EQ(rows_text(s, 4, 8), c.rows) << c.hint;
    }
}

TEST(ErrorReport, ShellFailureOnTheEightyColumnScreenThenMenu) {
    ProgramFlow flow;
    // The handler throws where a shell run would return its output, so the failure comes up
    // through the format command in the middle of its work.
    flow.backend.on_shell(
        [](std::string_view) -> console::ShellRun { throw console::DiskError(53); });
    flow.run_diskcmd(keys({"f", enter, "y", "k"}));
    const console::Screen& report = flow.frame_showing("File not found.");
    // The format command has already changed to 80 columns when the shell line runs, and the
    // report keeps that width. The menu must be back at 40 even though the command ended by a
    // failure.
    EXPECT_EQ(report.width(), 80);
    EXPECT_EQ(console::row_utf8(report, 2), "File not found.");
    EXPECT_EQ(console::row_utf8(report, 3), "Press any key to continue");
    const console::Screen& menu = flow.last_frame();
    EXPECT_EQ(menu.width(), 40);
    EXPECT_TRUE(shows_menu(menu));
}

}  // namespace
