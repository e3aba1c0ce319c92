// The directory command: prompts, the separator rule, the question and the listing.
#include <gtest/gtest.h>

#include "program_flow.hpp"

namespace {

using namespace testing_support;

// Each file sits in a place of its own: ROOT.WKS at the top of drive C, INNER.WKS one directory
// down, BFILE.TXT on drive B. The name that turns up in a listing therefore tells which directory
// was read.
struct DirectoryFlow : ::testing::Test {
    ProgramFlow flow;
    void SetUp() override {
        flow.drive_c.write("ROOT.WKS", "r");
        flow.drive_c.write("SUB/INNER.WKS", "i");
        flow.drive_b.write("BFILE.TXT", "b");
    }
    // The listing screen, where "Press any key to continue" is shown.
    const console::Screen& listing() const {
        // A failure report ends in the same prompt as a listing, so this finds either one; the
        // missing-path test below relies on that.
        return flow.frame_showing("Press any key to continue");
    }
    std::string listing_text() const { return console::screen_text(listing()); }
};

// The script stops after the first Enter, so the run ends with the mask field waiting and the last
// frame is that prompt.
TEST_F(DirectoryFlow, PromptsOnTheEightyColumnScreen) {
    flow.run_diskcmd(keys({"d", "B:", enter}));
    const console::Screen& path = flow.frame_showing("Drive/Path to use");
    EXPECT_EQ(path.width(), 80);
    EXPECT_EQ(rows_text(path, 1, 4), "\nDisk Directory\n\nDrive/Path to use (default=current):");
    // The label fills columns 1 to 36 and a blank follows, which puts the field in column 38. The
    // mask label is 26 columns long, so its field starts in column 28 by the same sum.
    EXPECT_EQ(path.cursor_column(), 38);
    const console::Screen& mask = flow.last_frame();
    EXPECT_EQ(rows_text(mask, 4, 5),
              "Drive/Path to use (default=current): B:\nSearch mask (default=*.*):");
    EXPECT_EQ(mask.cursor_row(), 5);
    EXPECT_EQ(mask.cursor_column(), 28);
}

TEST_F(DirectoryFlow, EnterOnBothPromptsListsCurrentDir) {
    // The two Enters take the defaults, "y" answers the disk question and "k" ends the pause under
    // the listing. Without the "k" the run would stop at the pause and not reach the menu.
    flow.run_diskcmd(keys({"d", enter, enter, "y", "k"}));
    const console::Screen& question = flow.frame_showing("Is disk drive ready");
    EXPECT_EQ(console::row_utf8(question, 9), "    Place data disk in drive.");
    EXPECT_EQ(question.width(), 80);
    EXPECT_EQ(console::row_utf8(listing(), 1), "");
    EXPECT_NE(listing_text().find("ROOT.WKS"), std::string::npos);
    EXPECT_NE(listing_text().find("SUB"), std::string::npos);
    EXPECT_EQ(listing().width(), 80);
    // An empty row after the listing, then the prompt, and the cursor below it.
    const int prompt_row = listing().cursor_row() - 1;
    EXPECT_EQ(console::row_utf8(listing(), prompt_row), "Press any key to continue");
    EXPECT_EQ(console::row_utf8(listing(), prompt_row - 1), "");
    EXPECT_TRUE(flow.at_menu());
    // The command works on 80 columns and the menu on 40, so leaving the command has to set the
    // width back.
    EXPECT_EQ(flow.last_frame().width(), 40);
}

TEST_F(DirectoryFlow, SeparatorRule) {
    const struct {
        const char* path;
        const char* mask;
        const char* shows;
        const char* hides;
    } cases[] = {
        {"B:", "", "BFILE.TXT", "ROOT.WKS"},       {"SUB\\", "", "INNER.WKS", "ROOT.WKS"},
        {"SUB", "", "INNER.WKS", "ROOT.WKS"},  // gains its backslash
        {"sub", "*.WKS", "INNER.WKS", "ROOT.WKS"}, {"", "ROOT.*", "ROOT.WKS", "INNER.WKS"},
    };
    // A fresh flow for each case keeps frames of an earlier listing out of the search. With path
    // "sub" and mask "*.WKS", a plain join would give "sub*.WKS", a pattern for names in the
    // current directory; INNER.WKS appears because a separator goes between them.
    for (const auto& c : cases) {
        ProgramFlow f;
        f.drive_c.write("ROOT.WKS", "r");
        f.drive_c.write("SUB/INNER.WKS", "i");
        f.drive_b.write("BFILE.TXT", "b");
        f.run_diskcmd(keys({"d", c.path, enter, c.mask, enter, "y", "k"}));
        const std::string text = console::screen_text(f.frame_showing("Press any key to continue"));
        EXPECT_NE(text.find(c.shows), std::string::npos) << c.path << "|" << c.mask << "\n" << text;
        // Finding the expected name is not enough: a listing of the wrong directory as well would
        // pass the check above.
        EXPECT_EQ(text.find(c.hides), std::string::npos) << c.path << "|" << c.mask << "\n" << text;
    }
}

// The scripts leave from the path field, the mask field and the disk question, the last of these
// by Escape and by "N". None has a spare key, so a further prompt or pause would keep the run from
// ending at the menu.
TEST_F(DirectoryFlow, EscapeInEitherFieldLeavesAtOnce) {
    for (const auto& script : {keys({"d", "B", escape}), keys({"d", enter, "*", escape}),
                               keys({"d", enter, enter, escape}), keys({"d", enter, enter, "N"})}) {
        ProgramFlow f;
        f.run_diskcmd(script);
        EXPECT_TRUE(f.at_menu());
        EXPECT_EQ(f.last_frame().width(), 40);
    }
}

// SetUp makes no NOWHERE, yet both prompts and the disk question are still gone through: the path
// is tried after the "y", and "k" then ends the report.
TEST_F(DirectoryFlow, MissingPathReportedOnEightyColumns) {
    flow.run_diskcmd(keys({"d", "NOWHERE", enter, enter, "y", "k"}));
    const console::Screen& report = listing();
    EXPECT_EQ(report.width(), 80);
    EXPECT_EQ(console::row_utf8(report, 2), "Bad drive or path.");
    EXPECT_EQ(flow.last_frame().width(), 40);
    EXPECT_TRUE(flow.at_menu());
}

}  // namespace
