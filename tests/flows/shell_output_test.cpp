// What a shell's child writes, put into the screen model: the interpretation as a table
// of cases (text, controls, colours, wrapping, scrolling, sequences that must not get
// through), the whole path on the virtual backend shown centred in a larger terminal,
// and the pause after a command that fails.
#include <gtest/gtest.h>

#include <string>

#include "child/child_screen.hpp"
#include "program_flow.hpp"
#include "pty_session.hpp"
#include "services/console.hpp"
#include "services/virtual_backend.hpp"
#include "terminal/frame_writer.hpp"
#include "text/cp437.hpp"
#include "text/screen.hpp"
#include "text/screen_text.hpp"

namespace {

using namespace console;
using testing_support::rows_text;
using testing_support::VirtualTerminal;

// `lines` lines "line 1" to "line N", each ended with CR LF.
std::string numbered_lines(int lines) {
    std::string out;
    for (int i = 1; i <= lines; ++i)
        out += "line " + std::to_string(i) + "\r\n";
    return out;
}

struct OutputCase {
    const char* name;
    int width;
    int start_row, start_column;  // the screen's cursor when the child starts
    std::string bytes;
    int first_row, last_row;  // rows checked
    std::string rows;         // their text, as rows_text gives it
    int row, column;          // the cursor afterwards
};

class ChildOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ChildOutput, AtCursor) {
    const OutputCase& c = GetParam();
    Screen screen;
    screen.set_width(c.width);
    screen.print("above");
    screen.locate(c.start_row, c.start_column);
    {
        ChildScreen shown(screen);
        shown.feed(c.bytes);
    }
    EXPECT_EQ(rows_text(screen, c.first_row, c.last_row), c.rows);
    EXPECT_EQ(screen.cursor_row(), c.row);
    EXPECT_EQ(screen.cursor_column(), c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Shell, ChildOutput,
    ::testing::Values(
        OutputCase{"text_from_the_cursor", 80, 3, 5, "hello", 1, 3, "above\n\n    hello", 3, 10},
        OutputCase{"cr_lf_and_a_bare_lf", 80, 3, 1, "one\r\ntwo\nthree", 3, 5, "one\ntwo\n   three",
                   5, 9},
        OutputCase{"cr_overwrites_from_column_one", 80, 2, 1, "abcdef\rXY", 2, 2, "XYcdef", 2, 3},
        OutputCase{"backspace_moves_back", 80, 2, 1, "abc\b\bZ", 2, 2, "aZc", 2, 3},
        OutputCase{"tabs_every_eight_columns", 80, 2, 1, "a\tb\tc", 2, 2, "a       b       c", 2,
                   18},
        OutputCase{"wraps_at_forty_columns", 40, 2, 1, std::string(45, 'w'), 2, 3,
                   std::string(40, 'w') + "\n" + std::string(5, 'w'), 3, 6},
        OutputCase{"more_than_25_lines_scroll", 40, 1, 1, numbered_lines(30), 1, 25,
                   [] {
                       std::string rows;
                       for (int i = 7; i <= 30; ++i)
                           rows += "line " + std::to_string(i) + "\n";
                       return rows;
                   }(),
                   25, 1},
        OutputCase{"box_glyphs_and_latin_in_utf8", 40, 2, 1, "╔═╗ é ½ ∞", 2, 2, "╔═╗ é ½ ∞", 2, 10},
        OutputCase{"no_code_page_form_shows_mark", 40, 2, 1, "a€b", 2, 2, "a?b", 2, 4},
        OutputCase{"erase_to_end_of_line", 40, 1, 1, "\x1b[K", 1, 1, "", 1, 1},
        OutputCase{"clear_stays_inside_the_screen", 40, 5, 1, "\x1b[2J\x1b[Hnew", 1, 2, "new\n", 1,
                   4},
        // What libvterm would overrun or hang on: more than 16 arguments, a repeat
        // before any character or after one of no width, numbers past any screen.
        OutputCase{"twenty_arguments_rest_whole", 40, 2, 1,
                   "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20mok", 2, 2, "ok", 2, 3},
        OutputCase{"repeat_writes_last_character", 40, 2, 1, "ab\x1b[3b", 2, 2, "abbbb", 2, 6},
        OutputCase{"repeat_first_writes_nothing", 40, 2, 1, "\x1b[5bx", 2, 2, "x", 2, 2},
        OutputCase{"repeat_after_no_width_ends", 40, 2, 1, "e\xcc\x81\x1b[3bz", 2, 2, "ez", 2, 3},
        OutputCase{"huge_numbers_stop_at_the_edge", 40, 2, 1, "\x1b[123456789Cx", 2, 2,
                   std::string(39, ' ') + "x", 2, 40},
        OutputCase{"title_clipboard_alt_unseen", 40, 2, 1,
                   "\x1b]0;a title\x07\x1b]52;c;c2VjcmV0\x07\x1b[?1049hok", 2, 2, "ok", 2, 3}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ChildOutput, ColoursInThePcPalette) {
    Screen screen;
    screen.set_colour(7, 1, 1);
    screen.clear();
    {
        ChildScreen shown(screen);
        // Plain, red (ANSI 1 is PC 4), bright cyan background, bold blue, reverse,
        // a 24-bit yellow, then back to the defaults.
        shown.feed("p\x1b[31mr\x1b[106mc\x1b[0;1;34mb\x1b[0;7mv\x1b[0;38;2;255;255;0my\x1b[0md");
    }
    const struct {
        int column, fg, bg;
    } expected[] = {{1, 7, 1}, {2, 4, 1}, {3, 4, 11}, {4, 9, 1}, {5, 1, 7}, {6, 14, 1}, {7, 7, 1}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.column);
        EXPECT_EQ(screen.cell(1, e.column).fg, e.fg);
        EXPECT_EQ(screen.cell(1, e.column).bg, e.bg);
    }
    EXPECT_EQ(screen.foreground(), 7) << "the screen's own colours are back";
    EXPECT_EQ(screen.background(), 1);
}

TEST(ChildOutput, CursorShownWhileItRuns) {
    Screen screen;
    ASSERT_FALSE(screen.cursor_visible());
    {
        ChildScreen shown(screen);
        EXPECT_TRUE(screen.cursor_visible());
        shown.feed("\x1b[?25l");
        EXPECT_FALSE(screen.cursor_visible());
        shown.feed("\x1b[?25h");
        EXPECT_TRUE(screen.cursor_visible());
        // A query for the cursor position is answered for the child, 1-based.
        EXPECT_EQ(shown.feed("ab\x1b[6n"), "\x1b[1;3R");
        EXPECT_EQ(shown.take_bells(), 0);
        shown.feed("\a");
        EXPECT_EQ(shown.take_bells(), 1);
    }
    EXPECT_FALSE(screen.cursor_visible());
}

TEST(ChildOutput, SplitSequencesDecode) {
    Screen screen;
    {
        ChildScreen shown(screen);
        const std::string bytes = "a\x1b[31mb╔c";
        for (char b : bytes)
            shown.feed(std::string(1, b));
    }
    EXPECT_EQ(row_utf8(screen, 1), "ab╔c");
    EXPECT_EQ(screen.cell(1, 2).fg, 4);
}

// A character of 2, 3 or 4 bytes cut at each byte between two reads is that one
// character: one cell, the next text beside it, nothing on the row below.
TEST(ChildOutput, ACharacterSplitAcrossReadsIsOneCharacter) {
    const struct {
        const char* name;
        std::string utf8;
        std::string shown;  // as the row reads it back
    } cases[] = {
        {"two bytes", "\xC3\xA9", "\xC3\xA9"},            // é
        {"three bytes", "\xE2\x95\x90", "\xE2\x95\x90"},  // ═
        {"four bytes", "\xF0\x90\x8D\x88", "?"},          // no code page 437 form
    };
    for (const auto& c : cases) {
        for (std::size_t cut = 1; cut < c.utf8.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + " cut after byte " + std::to_string(cut));
            Screen screen;
            {
                ChildScreen shown(screen);
                shown.feed("X" + c.utf8.substr(0, cut));
                shown.feed(c.utf8.substr(cut) + "Y");
            }
            EXPECT_EQ(rows_text(screen, 1, 2), "X" + c.shown + "Y\n");
            EXPECT_EQ(screen.cursor_row(), 1);
            EXPECT_EQ(screen.cursor_column(), 4);
        }
    }
}

// ---- The whole path on the virtual backend ----

// What a child of the format command might write: text, CR, LF, BS, tabs, colour
// sequences, a bell, a title and a clipboard write, and more lines than the screen has.
std::string busy_child() {
    std::string out = "\x1b]0;title\x07\x1b]52;c;c2VjcmV0\x07";
    out += "Insert new diskette\r\n";
    out += "col\tumns\tand\b\bND\r\n";
    out += "\x1b[33mbrown\x1b[0m plain\a\r\n";
    out += numbered_lines(22);
    out += "overwritten\rlast";
    return out;
}

TEST(ShellOnTheVirtualBackend, OutputCentredNothingInTheMargin) {
    testing_support::ProgramFlow flow;
    flow.backend.on_shell([](std::string_view) { return ShellRun{busy_child(), 0}; });
    flow.con.set_width(80);
    flow.con.end_line();
    flow.con.end_line();
    flow.con.run_shell("format A:");

    const Screen& s = flow.con.screen();
    // 26 lines written from row 3: the first three rows have scrolled away.
    EXPECT_EQ(row_utf8(s, 1), "col     umns    aND");
    EXPECT_EQ(row_utf8(s, 2), "brown plain");
    EXPECT_EQ(row_utf8(s, 3), "line 1");
    EXPECT_EQ(row_utf8(s, 24), "line 22");
    EXPECT_EQ(row_utf8(s, 25), "lastwritten");
    EXPECT_EQ(s.cell(2, 1).fg, 6);
    EXPECT_EQ(s.cell(2, 7).fg, 7);
    EXPECT_EQ(s.cursor_row(), 25);
    EXPECT_EQ(s.cursor_column(), 5);
    EXPECT_EQ(flow.backend.beeps(), 1);

    FrameWriter writer(TerminalTraits{true, false});
    writer.set_terminal_size(100, 30);
    std::string bytes;
    writer.frame(s, bytes);
    VirtualTerminal term(100, 30);
    term.feed(bytes);
    EXPECT_EQ(bytes.find("title"), std::string::npos);
    EXPECT_EQ(bytes.find("]52"), std::string::npos);
    EXPECT_EQ(bytes.find('\a'), std::string::npos);
    // Left margin 10, top margin 2; everything outside the screen is blank border.
    EXPECT_EQ(term.row_text(4), std::string(10, ' ') + "brown plain");
    EXPECT_EQ(term.row_text(27), std::string(10, ' ') + "lastwritten");
    for (int row = 1; row <= 30; ++row) {
        for (int column = 1; column <= 100; ++column) {
            const bool inside = row >= 3 && row <= 27 && column >= 11 && column <= 90;
            if (inside) continue;
            const auto cell = term.cell(row, column);
            ASSERT_EQ(cell.text, " ") << row << "," << column;
            ASSERT_EQ(cell.bg, 0) << row << "," << column;
        }
    }
}

// ---- The pause after a failing command ----

TEST(ShellOnTheVirtualBackend, NonZeroStatusPausesUnderIt) {
    struct Case {
        const char* name;
        ShellRun run;
        bool pauses;
        int notice_row;
    };
    const Case cases[] = {
        {"status 0 returns at once", {"Format complete\r\n", 0}, false, 0},
        {"status 1 after a line end", {"Invalid drive\r\n", 1}, true, 4},
        {"status 127 with the cursor mid-row", {"sh: 1: format: not found", 127}, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ProgramFlow flow;
        flow.backend.type({"k"});
        flow.backend.on_shell([&](std::string_view) { return c.run; });
        flow.con.set_width(80);
        flow.con.end_line();
        flow.con.end_line();
        flow.con.run_shell("format A:");
        EXPECT_EQ(flow.backend.keys_used(), c.pauses ? 1u : 0u);
        if (!c.pauses) continue;
        const Screen& seen = flow.backend.frames().at(0);
        EXPECT_EQ(row_utf8(seen, 3), c.run.output.substr(0, c.run.output.find('\r')));
        EXPECT_EQ(row_utf8(seen, c.notice_row), "Press any key to continue");
        EXPECT_EQ(row_utf8(seen, c.notice_row + 1), "");
    }
}

}  // namespace
