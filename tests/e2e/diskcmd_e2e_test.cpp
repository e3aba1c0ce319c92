// The disk-command program as a user meets it in a terminal: real files erased,
// renamed and listed through the keys, a diskette formatted through the stand-in, an
// error report, and the hand-over to the stand-in systems menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

using namespace testing_support;

// A package directory as C: (with the systems menu), a data diskette as B: and an
// emulated diskette as A:.
struct DiskCommands : ::testing::Test {
    // The package directory doubles as the program's working directory, and each test gets its own
    // three, so one test's erasures never reach another.
    TempDir package;
    TempDir drive_a;
    TempDir drive_b;
    // Declared last so that it is destroyed first, while the directories the program works in
    // still exist.
    std::unique_ptr<PtySession> session;

    void SetUp() override {
        std::filesystem::create_symlink(TARNWICK_BIN_DIR "/menu", package.path() / "menu.exe");
        // The .diskette file marks a directory that the format dialogue may empty; drive B has
        // none.
        drive_a.write(".diskette", "");
        drive_a.write("OLDDATA.WKS", "to be formatted away");
        drive_b.write("BUDGET.WKS", "budget bytes");
        drive_b.write("LETTER.TXT", "letter bytes");
        PtyOptions options;
        options.cwd = package.str();
        options.env = {{"TARNWICK_DRIVE_A", drive_a.str()}, {"TARNWICK_DRIVE_B", drive_b.str()}};
        session = std::make_unique<PtySession>(TARNWICK_BIN_DIR "/vorminex", options);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no keys are sent to a
        // program that never drew its menu.
        ASSERT_TRUE(at_menu());
    }

    bool at_menu() { return session->wait_for_text("Q  - Quit - Load systems menu"); }
    // Screen row `row` of the 40-column screen centred in the 80-column terminal.
    std::string screen_row(int row) const {
        const std::string text = session->row_text(row);
        // The 40 columns start at column 20. A row with nothing beyond that gives an empty string,
        // and the length check also keeps substr from throwing on a shorter row. Indentation
        // inside the 40 columns is kept, hence the leading blanks in the expected texts.
        return text.size() > 20 ? text.substr(20) : "";
    }
    // A failed ASSERT leaves only this helper: the calling test goes on to its next step, so the
    // first failure reported is the one to read.
    void type(const std::string& keys, const std::string& then_shown) {
        session->send(keys);
        ASSERT_TRUE(session->wait_for_text(then_shown)) << session->screen_text();
    }
};

TEST_F(DiskCommands, EraseThroughTheKeys) {
    type("e", "File name:");
    type("b:budget.wks\r", "Is this correct? (y or n)");
    // The name is shown in the case it was typed, though the file itself is BUDGET.WKS; the erase
    // below must match it regardless of case.
    EXPECT_EQ(screen_row(8), "  File name: b:budget.wks");
    type("y", "Is disk drive ready (Y/N)?");
    EXPECT_EQ(screen_row(14), "  Erase file: b:budget.wks");
    session->send("y");
    ASSERT_TRUE(at_menu());
    // Wait for the output to go quiet before looking at the files.
    ASSERT_TRUE(session->settle());
    EXPECT_FALSE(drive_b.exists("BUDGET.WKS"));
    EXPECT_EQ(drive_b.read("LETTER.TXT"), "letter bytes");
}

// The code page 437 glyphs of the control codes are text: pasted as UTF-8, ♥ (3) must
// not end the program as Ctrl+C, ♪ (13) end the field as Enter, or ← (27) leave it as
// Escape. The field keeps what it can hold.
TEST_F(DiskCommands, PastedControlGlyphsAreNoKeys) {
    type("e", "File name:");
    // The bytes spell B:♥LET♪TER←.TXT; with the three glyphs dropped, B:LETTER.TXT remains.
    type("B:\xE2\x99\xA5LET\xE2\x99\xAATER\xE2\x86\x90.TXT\r", "Is this correct? (y or n)");
    EXPECT_EQ(screen_row(8), "  File name: B:LETTER.TXT");
    type("n", "File name:");
    session->send("\x1b");
    ASSERT_TRUE(at_menu());
    ASSERT_TRUE(session->settle());
    // Still running here means that ♥ was not taken for Ctrl+C.
    EXPECT_TRUE(session->running());
    EXPECT_EQ(drive_b.read("LETTER.TXT"), "letter bytes");
}

TEST_F(DiskCommands, RenameThroughTheKeys) {
    type("r", "Old file name:");
    type("B:LETTER.TXT\r", "New file name:");
    type("B:NOTE.TXT\r", "Is this correct (Y/N)?");
    type("Y", "Old name            New name");
    // The new name starts 20 columns after the old one, under its heading: 12 characters of
    // B:LETTER.TXT and 8 blanks.
    EXPECT_EQ(screen_row(15), "  B:LETTER.TXT        B:NOTE.TXT");
    session->send("y");
    ASSERT_TRUE(at_menu());
    ASSERT_TRUE(session->settle());
    EXPECT_FALSE(drive_b.exists("LETTER.TXT"));
    EXPECT_EQ(drive_b.read("NOTE.TXT"), "letter bytes");
}

TEST_F(DiskCommands, ErrorReportThenTheMenu) {
    type("r", "Old file name:");
    // Both names and the first confirmation go in one burst, so keys typed ahead must survive the
    // change from one prompt to the next.
    type("B:LETTER.TXT\rB:BUDGET.WKS\ry", "Is disk drive ready (Y/N)?");
    type("y", "File already exists; not renamed.");
    EXPECT_EQ(screen_row(1), "");
    EXPECT_EQ(screen_row(2), "File already exists; not renamed.");
    EXPECT_EQ(screen_row(3), "Press any key to continue");
    // A refused rename must leave both the source and the existing target as they were.
    EXPECT_EQ(drive_b.read("LETTER.TXT"), "letter bytes");
    EXPECT_EQ(drive_b.read("BUDGET.WKS"), "budget bytes");
    session->send(" ");
    EXPECT_TRUE(at_menu());
}

TEST_F(DiskCommands, FormatThroughTheStandIn) {
    type("f", "Drive letter <ENTER = A>:");
    // An empty answer takes the default drive, A.
    type("\r", "Place DOS master disk in drive.");
    type("y", "Insert new diskette for drive A:");
    ASSERT_TRUE(session->wait_for_text("and press ENTER when ready..."));
    EXPECT_TRUE(drive_a.exists("OLDDATA.WKS")) << "nothing is touched before Enter";
    type("\r", "Format another (Y/N)?");
    EXPECT_FALSE(drive_a.exists("OLDDATA.WKS"));
    // The marker outlasts the format, so the directory still counts as a diskette for another one.
    EXPECT_TRUE(drive_a.exists(".diskette"));
    // The dialogue reads a whole line, so this answer needs Enter, unlike the program's own
    // single-key questions.
    session->send("n\r");
    ASSERT_TRUE(at_menu());
    EXPECT_EQ(session->row_text(7).substr(20), "       Disk Command Menu");
    EXPECT_EQ(drive_b.read("BUDGET.WKS"), "budget bytes");
}

TEST_F(DiskCommands, DirectoryOfARealDirectory) {
    type("d", "Drive/Path to use (default=current):");
    type("B:\r", "Search mask (default=*.*):");
    type("\r", "Is disk drive ready (Y/N)?");
    type("y", "Press any key to continue");
    // The listing uses the terminal's full width from column 0, so rows are read whole here
    // instead of through screen_row.
    EXPECT_EQ(session->row_text(1), "");
    EXPECT_EQ(session->row_text(2), "BUDGET.WKS  LETTER.TXT");
    EXPECT_NE(session->row_text(3).find("2 File(s)"), std::string::npos);
    EXPECT_EQ(session->row_text(4), "");
    EXPECT_EQ(session->row_text(5), "Press any key to continue");
    session->send("k");
    ASSERT_TRUE(at_menu());
    // Back at the menu, the 20 columns of margin and the first column of the centred screen must
    // be blank.
    EXPECT_EQ(session->row_text(1).substr(0, 21), std::string(20, ' ') + " ");
}

TEST_F(DiskCommands, QuitHandsOverToTheSystemsMenu) {
    type("q", "Is disk drive ready (Y/N)?");
    session->send("y");
    ASSERT_TRUE(session->wait_for_text("Systems Menu"));
    ASSERT_TRUE(session->wait_for_text("X  - Exit to the host shell"));
    session->send("x");
    const auto status = session->wait_exit();
    // Stops here if the wait timed out, since the status is dereferenced next.
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, exited_with(0));
    EXPECT_TRUE(same_modes(session->termios_before(), session->termios_now()));
}

TEST_F(DiskCommands, QuitWithoutTheSystemsMenuReportsAndStays) {
    // This removes only the link, not the built menu program. It happens after the start, so the
    // failure has to show when quitting.
    std::filesystem::remove(package.path() / "menu.exe");
    type("q", "Is disk drive ready (Y/N)?");
    type("y", "Disk error #53");
    EXPECT_EQ(screen_row(4), "Disk error #53");
    EXPECT_EQ(screen_row(6), "Press any key to continue");
    session->send("k");
    EXPECT_TRUE(at_menu());
}

}  // namespace
