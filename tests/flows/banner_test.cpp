// The shared frame: five 39-character lines and its two colour modes.
#include <gtest/gtest.h>

#include "look/banner.hpp"
#include "services/virtual_backend.hpp"
#include "text/cp437.hpp"
#include "text/screen_text.hpp"

namespace {

using namespace console;

// Draws the five-row banner straight onto a console over a virtual backend, then reads the model
// screen cell by cell, with no program or keys involved. Each test first sets a cursor position or
// a colour that differs from what the banner would leave, so that a change and no change can be
// told apart. The console is built from the backend and the disk, so it has to stay declared after
// them.
struct BannerFixture : ::testing::Test {
    VirtualBackend backend;
    Disk disk{DriveTable(".")};
    Console con{backend, disk};
};

TEST_F(BannerFixture, FiveRowsCursorBelowInColumnOne) {
    con.locate(3, 1);
    draw_banner(con, " ║           Format a disk            ║"_cp, own_colours);
    const Screen& s = con.screen();
    EXPECT_EQ(row_utf8(s, 3), " ╔════════════════════════════════════╗");
    EXPECT_EQ(row_utf8(s, 4), " ║                                    ║");
    EXPECT_EQ(row_utf8(s, 5), " ║           Format a disk            ║");
    EXPECT_EQ(row_utf8(s, 6), " ║                                    ║");
    EXPECT_EQ(row_utf8(s, 7), " ╚════════════════════════════════════╝");
    EXPECT_EQ(row_utf8(s, 8), "");
    // Each banner row is 39 characters, so column 40 must stay blank.
    for (int r = 3; r <= 7; ++r)
        EXPECT_EQ(s.cell(r, 40).glyph, ' ') << r;
    EXPECT_EQ(s.cursor_row(), 8);
    EXPECT_EQ(s.cursor_column(), 1);
}

TEST_F(BannerFixture, OwnColoursYellowFrameThenForegroundSeven) {
    // Foreground 11 is neither the frame's 14 nor the final 7, so both changes show; 11 is not put
    // back.
    con.set_colour(11, 1);
    draw_banner(con, " ║           Erase a file             ║"_cp, own_colours);
    const Screen& s = con.screen();
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(s.cell(r, 2).fg, 14) << r;
        EXPECT_EQ(s.cell(r, 2).bg, 1) << "the background is left alone";
    }
    EXPECT_EQ(s.foreground(), 7);
    EXPECT_EQ(s.background(), 1);
}

TEST_F(BannerFixture, CurrentColoursLeavesTheColourAsItWas) {
    con.set_colour(3, 0);
    draw_banner(con, " ║      THE TARNWICK SPREADSHEET      ║"_cp, current_colours);
    const Screen& s = con.screen();
    // Column 20 of row 3 is the K of TARNWICK, so title, border and blank cells are all covered.
    for (int r = 1; r <= 5; ++r)
        EXPECT_EQ(s.cell(r, 20).fg, 3) << r;
    EXPECT_EQ(s.foreground(), 3);
    EXPECT_EQ(s.background(), 0);
}

// The size counts converted bytes, one per glyph. In UTF-8 each ║ takes three bytes, so the same
// title would measure 43.
TEST(BannerTitles, EveryTitleInUseIsThirtyNineBytes) {
    for (std::string_view title : {" ║      The Tarnwick Spreadsheet      ║"_cp,
                                   " ║           Systems Menu             ║"_cp,
                                   " ║           Format a disk            ║"_cp,
                                   " ║           Erase a file             ║"_cp,
                                   " ║          Rename a file             ║"_cp,
                                   " ║      THE TARNWICK SPREADSHEET      ║"_cp})
        EXPECT_EQ(title.size(), 39u) << cp437_to_utf8(title);
    EXPECT_EQ(" ║"_cp, "\x20\xBA");
}

}  // namespace
