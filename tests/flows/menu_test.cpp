// The disk-command menu: its screen cell by cell, the fold, and the dispatch.
#include <gtest/gtest.h>

#include "program_flow.hpp"
#include "text/keys.hpp"

namespace {

using namespace testing_support;
using console::fold_key;

// All 25 rows, trailing blanks cut: 18 rows with their line feeds, then six more feeds, which
// makes the 24 that separate 25 rows.
const char* const menu_screen =
    " ╔════════════════════════════════════╗\n"
    " ║                                    ║\n"
    " ║      The Tarnwick Spreadsheet      ║\n"
    " ║                                    ║\n"
    " ╚════════════════════════════════════╝\n"
    "\n"
    "       Disk Command Menu\n"
    "\n"
    "\n"
    "       F  - Format a disk\n"
    "\n"
    "       E  - Erase a file\n"
    "\n"
    "       R  - Rename a file\n"
    "\n"
    "       D  - Directory\n"
    "\n"
    "       Q  - Quit - Load systems menu\n"
    "\n\n\n\n\n\n";

TEST(Menu, ScreenCellExact) {
    ProgramFlow flow;
    // An empty script stops the program at its first wait for a key, so this frame is the
    // untouched menu.
    flow.run_diskcmd({});
    const console::Screen& s = flow.last_frame();
    EXPECT_EQ(s.width(), 40);
    EXPECT_EQ(console::screen_text(s), menu_screen);
    // The last menu line is on row 18, so the cursor rests two rows beneath it.
    EXPECT_EQ(s.cursor_row(), 20);
    EXPECT_EQ(s.cursor_column(), 1);
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 40; ++c) {
            const console::Cell& cell = s.cell(r, c);
            const bool frame_row = r <= 5;
            // The frame is yellow to column 39; column 40 and the rest keep 7 on 0.
            const int fg = frame_row && c <= 39 ? 14 : 7;
            // In the frame rows the colour is checked under blanks as well, because it must change
            // between columns 39 and 40; elsewhere a blank's foreground cannot be seen and is
            // skipped.
            if (cell.glyph != ' ' || frame_row) {
                ASSERT_EQ(cell.fg, fg) << r << "," << c;
            }
            ASSERT_EQ(cell.bg, 0) << r << "," << c;
        }
    EXPECT_EQ(s.cell(7, 7).glyph, ' ') << "the title's own leading blank sits in column 7";
    EXPECT_EQ(s.cell(7, 8).glyph, 'D');
    EXPECT_EQ(s.cell(7, 25).glyph, ' ');
    EXPECT_EQ(s.cell(10, 8).glyph, 'F');
}

// One-character keys up to "Z" are raised by 32, whether or not they are letters: "A" is 65 and
// gives 97, "a", while "1" is 49 and gives 81, a capital "Q". From "[" upward they stay as they
// are. The commands must therefore be matched against small letters, or "1" would quit.
TEST(FoldKey, Table) {
    const struct {
        console::Key key;
        console::Key folded;
    } cases[] = {
        {"A", "a"},  {"Z", "z"},    {"f", "f"},       {"q", "q"},
        {"1", "Q"},  // digits shift too, and then match nothing
        {"\r", "-"}, {"\x1b", ";"}, {" ", "@"},       {f1, " "},
        {up, " "},  // a two-character key becomes a blank
        {"[", "["},  {"~", "~"},    {"\x80", "\x80"}, {"\xFF", "\xFF"},
    };
    // The failure message prints the code of the key's first character, since a control key would
    // not be readable as text.
    for (const auto& c : cases)
        EXPECT_EQ(fold_key(c.key), c.folded) << int(c.key[0]);
}

TEST(Menu, NonCommandKeysLeaveTheMenuAsItIs) {
    ProgramFlow flow;
    flow.run_diskcmd(keys({enter, escape, "1", "9", f1, up, "x", " ", "\t"}));
    // Each key leaves one more frame, and all of them must equal the menu. The menu stays silent
    // on a wrong key, unlike the drive prompt of the format command.
    for (const auto& frame : flow.backend.frames())
        EXPECT_EQ(console::screen_text(frame), menu_screen);
    EXPECT_EQ(flow.backend.beeps(), 0);
}

TEST(Menu, EitherCaseStartsTheCommand) {
    // Each command's first screen tells which one ran; Escape or N brings the menu back.
    const struct {
        // The way back differs by command: the quit question ignores Escape, so its rows answer
        // with N, while the others leave on Escape.
        const char* key;
        int row;
        const char* shows;
        const char* back;
    } cases[] = {
        {"f", 3, " ║           Format a disk            ║", "\x1b"},
        {"F", 3, " ║           Format a disk            ║", "\x1b"},
        {"e", 3, " ║           Erase a file             ║", "\x1b"},
        {"E", 3, " ║           Erase a file             ║", "\x1b"},
        {"r", 3, " ║          Rename a file             ║", "\x1b"},
        {"R", 3, " ║          Rename a file             ║", "\x1b"},
        {"d", 2, "Disk Directory", "\x1b"},
        {"D", 2, "Disk Directory", "\x1b"},
        {"q", 1, "    Load - Menu", "n"},
        {"Q", 1, "    Load - Menu", "N"},
    };
    for (const auto& c : cases) {
        ProgramFlow flow;
        flow.run_diskcmd(keys({c.key, c.back}));
        // Frame 1 is the first screen after the command key. The row checked is the one that
        // carries the command's title.
        EXPECT_EQ(console::row_utf8(flow.frame(1), c.row), c.shows) << c.key;
        EXPECT_EQ(console::screen_text(flow.last_frame()), menu_screen) << c.key;
    }
}

TEST(Menu, KeysAreTakenInOrderWhilePolling) {
    ProgramFlow flow;
    // The frames still count by keys and not by polls: "9" leads to frame 1 and "q" to frame 2,
    // where the quit question must stand.
    flow.backend.set_empty_polls(3);
    flow.run_diskcmd(keys({"9", "q", "n"}));
    EXPECT_EQ(console::row_utf8(flow.frame(2), 1), "    Load - Menu");
    EXPECT_EQ(console::screen_text(flow.last_frame()), menu_screen);
}

}  // namespace
