// The frame writer's bytes: what a terminal shows after them (read back through
// libvterm), and how few there are.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "program_flow.hpp"
#include "pty_session.hpp"
#include "terminal/frame_writer.hpp"
#include "terminal/traits.hpp"
#include "terminal_check.hpp"
#include "text/cp437.hpp"
#include "text/screen.hpp"

namespace {

using testing_support::printable;
using testing_support::terminal_shows;
using testing_support::VirtualTerminal;
using namespace console;

// The first two initialisers are UTF-8 output and the eight-colour limit. Members left out take
// their defaults, and the tests that need other settings name or append them.
constexpr TerminalTraits utf8_16{true, false};
constexpr TerminalTraits ascii_16{false, false};
constexpr TerminalTraits utf8_8{true, true};

// Not a pure function: the writer compares the screen with what it last sent, so a second call
// with the same screen returns an empty string. Tests that drop the result still use the call to
// bring the writer up to date.
std::string frame(FrameWriter& writer, const Screen& screen) {
    std::string out;
    writer.frame(screen, out);
    return out;
}

// Tests pass only the colours they care about; an omitted background or border reaches set_colour
// as -1.
void colour(Screen& s, int fg, int bg = -1, int border = -1) {
    s.set_colour(fg, bg, border);
}

// The parameters of every SGR sequence in `bytes`.
std::vector<std::vector<std::string>> sgr_sequences(const std::string& bytes) {
    std::vector<std::vector<std::string>> all;
    // The search result is assigned to i inside the condition, and ++i then steps past that ESC so
    // the next search cannot find the same sequence again.
    for (std::size_t i = 0; (i = bytes.find("\x1b[", i)) != std::string::npos; ++i) {
        std::size_t end = i + 2;
        while (end < bytes.size() &&
               ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
            ++end;
        // Moves, erases and the like end in another letter. A private sequence such as ESC[?25l
        // stops the scan at once on the question mark, so it is skipped here too.
        if (end >= bytes.size() || bytes[end] != 'm') continue;
        std::vector<std::string> params;
        std::string p;
        // The loop runs up to and including the final m, so the last parameter is stored as well.
        // ESC[0;7m gives {"0", "7"}, and a bare ESC[m gives one empty string, which callers must
        // read as 0.
        for (std::size_t k = i + 2; k <= end; ++k) {
            if (k == end || bytes[k] == ';') {
                params.push_back(p);
                p.clear();
            } else {
                p += bytes[k];
            }
        }
        all.push_back(params);
    }
    return all;
}

// Compares whole parameters, so looking for "3" does not match "33".
bool has(const std::vector<std::string>& params, const std::string& code) {
    return std::find(params.begin(), params.end(), code) != params.end();
}

// A screen with text in several colours, a frame and a 39-column line.
Screen sample_screen() {
    // Several tests depend on where this ends: "red on grey" fills columns 3 to 13 of row 12,
    // which leaves the cursor at row 12, column 14, with red on light grey as the current colours.
    Screen s;
    s.set_width(40);
    colour(s, 7, 0, 0);
    s.clear();
    colour(s, 14);
    s.print(" ╔════════════════════════════════════╗"_cp);
    s.end_line();
    colour(s, 11, 1);
    s.print(" Disk Command Menu ");
    s.locate(12, 3);
    colour(s, 4, 7);
    s.print("red on grey");
    return s;
}

TEST(FrameWriter, EchoedKeyIsOneByteWhenColourAndPlaceFollowOn) {
    Screen s;
    s.set_width(40);
    s.clear();
    s.locate(10, 5);
    s.print("File name: ");
    s.set_cursor_visible(true);
    FrameWriter writer(utf8_16);
    writer.set_terminal_size(80, 25);
    VirtualTerminal term(80, 25);
    // The first frame is a full paint. It leaves the terminal's cursor just after the prompt in
    // the prompt's colours, which is what lets the next character go out with no move and no
    // colour code.
    term.feed(frame(writer, s));

    for (const char* key : {"A", "B"}) {
        s.print(key);
        const std::string echo = frame(writer, s);
        // Exact equality, so a move or a colour code sent along with the key fails the test.
        EXPECT_EQ(echo, key);
        term.feed(echo);
    }
    // Backspace as the text field does it: back, blank, back.
    s.locate_column(s.cursor_column() - 1);
    s.print(" ");
    s.locate_column(s.cursor_column() - 1);
    const std::string rubout = frame(writer, s);
    EXPECT_LE(rubout.size(), 3u) << printable(rubout);
    term.feed(rubout);
    EXPECT_TRUE(terminal_shows(term, s, writer, utf8_16));
}

TEST(FrameWriter, EchoIntoAColouredFieldStaysWithinEightBytes) {
    Screen s;
    s.set_width(40);
    s.clear();
    s.locate(10, 5);
    s.print("Name:");
    colour(s, 15, 1);
    s.print("            ");  // the field, drawn as a blue area
    s.locate(10, 10);
    // The cursor already stands on the first cell of the field, so the echo below needs no move,
    // only a change of colour.
    s.set_cursor_visible(true);
    FrameWriter writer(utf8_16);
    writer.set_terminal_size(80, 25);
    frame(writer, s);

    s.print("A");
    const std::string bytes = frame(writer, s);
    // Naming both colours, ESC[97;44m, is eight bytes before the letter and would make nine. The
    // limit therefore leaves room for the new foreground (ESC[97m and A make six) but not for
    // repeating the blue background.
    EXPECT_LE(bytes.size(), 8u) << bytes;
    EXPECT_EQ(bytes.back(), 'A');
    s.print("B");
    // The colours set for A still hold, so the second letter is back to a single byte.
    EXPECT_EQ(frame(writer, s), "B");
}

TEST(FrameWriter, NamesExplicitColoursOnly) {
    for (TerminalTraits traits : {utf8_16, utf8_8}) {
        FrameWriter writer(traits);
        // Larger than the 40 by 25 screen in both directions, so the cell checks below cover the
        // margins as well as the text.
        writer.set_terminal_size(100, 30);
        Screen s = sample_screen();
        std::string bytes = frame(writer, s);
        colour(s, 15, 0);
        s.locate(20, 1);
        s.print("then white");
        colour(s, 6, 0);
        s.print(" then brown");
        // The second frame is an update rather than a full paint; joining both puts colour changes
        // made in mid-stream under the same checks.
        bytes += frame(writer, s);
        for (const auto& params : sgr_sequences(bytes)) {
            // 39 and 49 select the terminal's default foreground and background, which differ from
            // one terminal to the next.
            EXPECT_FALSE(has(params, "39") || has(params, "49")) << bytes;
            // A reset is always followed, in the same sequence, by both colours.
            if (has(params, "0") || has(params, "")) {
                // The reset itself plus a foreground and a background make three parameters.
                EXPECT_GE(params.size(), 3u) << bytes;
            }
        }
        VirtualTerminal term(100, 30);
        term.feed(bytes);
        for (int r = 1; r <= 30; ++r)
            for (int c = 1; c <= 100; ++c) {
                const auto cell = term.cell(r, c);
                // A negative colour is how the harness reports a terminal default. Backgrounds
                // must be explicit in each cell, but the foreground of a blank cannot be seen, so
                // it is checked only where there is text.
                ASSERT_GE(cell.bg, 0) << "row " << r << " column " << c;
                if (cell.text != " ") {
                    ASSERT_GE(cell.fg, 0) << "row " << r << " column " << c;
                }
            }
    }
}

TEST(FrameWriter, ColoursInPcOrder) {
    Screen s;
    s.set_width(40);
    s.clear();
    // Pairing n with 15 - n uses each of the 16 colours once as foreground and once as background,
    // and never the same one for both, since n = 15 - n has no whole solution.
    for (int n = 0; n < 16; ++n) {
        s.locate(n + 1, 1);
        colour(s, n, 15 - n);
        s.print("x");
    }
    FrameWriter writer(utf8_16);
    writer.set_terminal_size(40, 25);
    const std::string bytes = frame(writer, s);
    // Read back, libvterm's ANSI indexes are mapped to PC numbers by the harness...
    VirtualTerminal term(40, 25);
    term.feed(bytes);
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(term.cell(n + 1, 1).fg, n);
        EXPECT_EQ(term.cell(n + 1, 1).bg, 15 - n);
    }
    // ...so check the codes themselves too: 1 blue is 34, 4 red 31, 6 brown 33 (on 41),
    // bright 9 blue 94, 14 yellow 93 on 101 (bright red is 12, not 9).
    std::vector<std::string> codes;
    // Parameters are pooled because the test does not care how the writer groups them into
    // sequences. Code 41 comes from the row with n = 11 (background 4), and 101 from the row with
    // n = 3 (background 12).
    for (const auto& params : sgr_sequences(bytes))
        codes.insert(codes.end(), params.begin(), params.end());
    for (const char* code : {"34", "31", "33", "94", "93", "101", "41"})
        EXPECT_TRUE(has(codes, code)) << code;
}

TEST(FrameWriter, AsciiStandInsOutsideUtf8AndEveryGlyphInUtf8) {
    Screen s;
    s.set_width(40);
    s.clear();
    for (int g = 0; g < 256; ++g) {
        // Eight rows of 32 glyphs: 0xC9 is 201, so it lands on row 201 / 32 + 1 = 7, column 201 %
        // 32 + 1 = 10. Placing the cursor before each print keeps a glyph's cell independent of
        // how the previous one moved it.
        s.locate(1 + g / 32, 1 + g % 32);
        s.print(std::string(1, static_cast<char>(g)));
    }
    for (TerminalTraits traits : {utf8_16, ascii_16}) {
        SCOPED_TRACE(traits.utf8 ? "UTF-8" : "ASCII");
        FrameWriter writer(traits);
        writer.set_terminal_size(40, 25);
        const std::string bytes = frame(writer, s);
        // No byte of the model reaches the terminal raw: outside the escape sequences
        // the only controls are the writer's own moves.
        for (char b : bytes) {
            // Plain char may be signed, in which case bytes from 0x80 up would be negative and
            // pass for control characters in the comparison below.
            const auto u = static_cast<unsigned char>(b);
            if (u < 0x20) {
                EXPECT_TRUE(u == 0x1b || u == '\n' || u == '\r' || u == '\b') << int(u);
            }
            if (!traits.utf8) {
                EXPECT_LT(u, 0x80);
            }
        }
        // The terminal is exactly as large as the screen, so there is no margin and model
        // coordinates serve as terminal coordinates.
        VirtualTerminal term(40, 25);
        term.feed(bytes);
        for (int g = 0; g < 256; ++g) {
            SCOPED_TRACE(g);
            std::string want;
            if (traits.utf8)
                append_utf8(want, console::cp437_unicode[g]);
            else
                want = std::string(1, ascii_stand_in(static_cast<std::uint8_t>(g)));
            EXPECT_EQ(term.cell(1 + g / 32, 1 + g % 32).text, want);
        }
        if (!traits.utf8) {
            EXPECT_EQ(term.cell(1 + 0xC9 / 32, 1 + 0xC9 % 32).text, "+");  // ╔
            EXPECT_EQ(term.cell(1 + 0xCD / 32, 1 + 0xCD % 32).text, "=");  // ═
            EXPECT_EQ(term.cell(1 + 0xC4 / 32, 1 + 0xC4 % 32).text, "=");  // ─
            EXPECT_EQ(term.cell(1 + 0xBA / 32, 1 + 0xBA % 32).text, "|");  // ║
            EXPECT_EQ(term.cell(1, 2).text, "?");                          // ☺
        }
    }
}

TEST(FrameWriter, EightColourTerminalsDrawBrightAsBold) {
    Screen s;
    s.set_width(40);
    s.clear();
    // Bright, plain, bright across three cells: the writer has to switch bold on, off for brown,
    // and on again.
    colour(s, 14, 9);
    s.print("Y");
    colour(s, 6, 9);
    s.print("b");
    colour(s, 9, 0);
    s.print("B");
    FrameWriter writer(utf8_8);
    writer.set_terminal_size(40, 25);
    const std::string bytes = frame(writer, s);
    for (const auto& params : sgr_sequences(bytes))
        for (const std::string& p : params) {
            // An empty parameter means 0 in SGR, and std::stoi would throw on an empty string.
            const int code = std::stoi(p.empty() ? "0" : p);
            EXPECT_FALSE((code >= 90 && code <= 97) || (code >= 100 && code <= 107)) << bytes;
        }
    VirtualTerminal term(40, 25);
    term.feed(bytes);
    const auto yellow = term.cell(1, 1);
    const auto brown = term.cell(1, 2);
    const auto blue = term.cell(1, 3);
    // Yellow is 14, that is 6 + 8, so it reads back as base colour 6 with bold standing for the 8.
    // Without the bold check it could not be told from brown, which is plain 6.
    EXPECT_EQ(yellow.fg, 6);
    EXPECT_TRUE(yellow.bold);
    EXPECT_EQ(yellow.bg, 1);  // bright background: its base colour
    EXPECT_EQ(brown.fg, 6);
    EXPECT_FALSE(brown.bold);
    EXPECT_EQ(blue.fg, 1);
    EXPECT_TRUE(blue.bold);
}

// NO_COLOR: the terminal's own colours, bright as intense (bold), a background other than
// black as reverse video; no colour code at all.
TEST(FrameWriter, MonochromeNamesNoColour) {
    Screen s = sample_screen();
    // Sets a blue border that must leave no trace in the output; the margin cell checked below
    // still has the terminal's own background.
    colour(s, 7, 0, 1);
    s.locate(20, 1);
    s.print("on a blue border");
    TerminalTraits mono = utf8_16;
    mono.monochrome = true;
    FrameWriter writer(mono);
    writer.set_terminal_size(80, 25);
    const std::string bytes = frame(writer, s);
    for (const auto& params : sgr_sequences(bytes))
        for (const std::string& p : params)
            EXPECT_TRUE(p == "0" || p == "1" || p == "7") << printable(bytes);
    VirtualTerminal term(80, 25);
    term.feed(bytes);
    EXPECT_TRUE(terminal_shows(term, s, writer, mono));
    // The left margin is (80 - 40) / 2 = 20 columns, so terminal column 22 is screen column 2, the
    // yellow corner of the frame.
    EXPECT_TRUE(term.cell(1, 22).bold) << "yellow, bright: intense";
    EXPECT_FALSE(term.cell(20, 21).bold) << "light grey: plain";
    EXPECT_EQ(term.cell(1, 1).bg, -1) << "no border colour";
    // Comes from "red on grey": colour 4 is not bright, so no bold parameter stands between the
    // reset and the reverse.
    EXPECT_NE(bytes.find("\x1b[0;7m"), std::string::npos) << "grey background: reverse";
}

TEST(FrameWriter, CentresAndPaintsTheMarginInTheBorder) {
    struct Case {
        int columns, rows, width, left, top;
    };
    // The expected margins are half the spare space, rounded down: (81 - 40) / 2 = 20, (133 - 80)
    // / 2 = 26 and, with 25 screen rows, (50 - 25) / 2 = 12. An odd column or row left over goes
    // to the right or the bottom.
    for (const Case& c : std::vector<Case>{{80, 25, 40, 20, 0},
                                           {81, 26, 40, 20, 0},
                                           {41, 27, 40, 0, 1},
                                           {100, 30, 80, 10, 2},
                                           {80, 25, 80, 0, 0},
                                           {133, 50, 80, 26, 12}}) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " for " +
                     std::to_string(c.width));
        Screen s;
        s.set_width(c.width);
        colour(s, 7, 0, 1);
        s.clear();
        s.print("X");
        // Marks the last cell of the screen. Together with X in the first cell it shows that the
        // whole area is placed correctly, and that writing the corner scrolls nothing.
        s.locate(25, c.width);
        s.print("Z");
        FrameWriter writer(utf8_16);
        writer.set_terminal_size(c.columns, c.rows);
        EXPECT_EQ(writer.left_margin(c.width), c.left);
        EXPECT_EQ(writer.top_margin(), c.top);
        VirtualTerminal term(c.columns, c.rows);
        term.feed(frame(writer, s));
        EXPECT_EQ(term.cell(c.top + 1, c.left + 1).text, "X");
        EXPECT_EQ(term.cell(c.top + 25, c.left + c.width).text, "Z");
        // A blank cell inside the screen keeps the text background, black, although the border
        // around it is blue.
        EXPECT_EQ(term.cell(c.top + 2, c.left + 1).bg, 0);
        if (c.left > 0) {
            EXPECT_EQ(term.cell(c.top + 1, c.left).bg, 1);
            // The far corner of the terminal lies in the right margin, so this catches a writer
            // that paints only the left side. With no left margin and no spare rows the corner
            // would be the cell holding Z.
            EXPECT_EQ(term.cell(c.rows, c.columns).bg, 1);
        }
        if (c.top > 0) {
            EXPECT_EQ(term.cell(c.top, c.left + 1).bg, 1);
        }
    }
}

TEST(FrameWriter, SendsOnlyTheCellsThatChanged) {
    Screen s = sample_screen();
    FrameWriter writer(utf8_16);
    writer.set_terminal_size(80, 25);
    VirtualTerminal term(80, 25);
    term.feed(frame(writer, s));
    EXPECT_EQ(frame(writer, s), "") << "nothing changed";

    struct Step {
        const char* what;
        void (*change)(Screen&);
        std::size_t at_most;
    };
    // The steps build on each other: each limit counts from the cursor and colours the previous
    // step left. From column 14 to 20 is ESC[6C plus Q, five bytes; the gap of one is ESC[C plus
    // RS, also five. Going back to "red" takes a five-byte move, and resending the unchanged e
    // costs one byte where a jump over it costs three: eight in all. The last step is eight rows
    // down and one column right, ESC[8B and ESC[C, seven bytes.
    const Step steps[] = {
        {"a cell further on the row, in the pen of the last cell drawn",
         [](Screen& t) {
             colour(t, 4, 7);
             t.locate(12, 20);
             t.print("Q");
         },
         5},
        {"two cells after a gap of one",
         [](Screen& t) {
             t.locate(12, 22);
             t.print("RS");
         },
         5},
        {"two cells with one unchanged cell between them",
         [](Screen& t) {
             t.locate(12, 3);
             t.print("R");
             t.locate(12, 5);
             t.print("D");
         },
         8},
        {"a new foreground on blanks: no cell, only the cursor's move",
         [](Screen& t) {
             colour(t, 12, 0);
             t.locate(20, 1);
             t.print("      ");
         },
         7},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(s);
        const std::string bytes = frame(writer, s);
        EXPECT_LE(bytes.size(), step.at_most) << printable(bytes);
        // The same terminal receives each update in turn, so a cell or cursor position the writer
        // wrongly believes to be right shows up as a mismatch here or in a later step.
        term.feed(bytes);
        EXPECT_TRUE(terminal_shows(term, s, writer, utf8_16));
    }
}

// The writer remembers the whole terminal, margin included: a change of width or of
// border is a difference like any other, never dearer than a repaint; invalidate repaints.
TEST(FrameWriter, AChangeOfWidthOrBorderIsDiffed) {
    // A terminal that does not erase in colour leaves its own background behind an erase, so the
    // writer cannot use one to paint cells in another colour. Both kinds must end up showing the
    // same screen.
    for (const TerminalTraits traits : {utf8_16, TerminalTraits{true, false, false, false}}) {
        SCOPED_TRACE(traits.erases_in_colour ? "erases in colour" : "erases to its own");
        Screen s = sample_screen();
        FrameWriter writer(traits);
        writer.set_terminal_size(80, 25);
        VirtualTerminal term(80, 25);
        term.feed(frame(writer, s));
        for (int step = 0; step < 3; ++step) {
            if (step == 0) s.set_width(80);
            if (step == 1) s.set_width(40);
            if (step == 2) colour(s, 7, 0, 1);
            s.locate(3, 3);
            s.print("wide");
            const std::string bytes = frame(writer, s);
            term.feed(bytes);
            EXPECT_TRUE(terminal_shows(term, s, writer, traits));
            // A new writer knows nothing of the terminal, so its first frame is the price of a
            // full repaint, against which the update is measured.
            FrameWriter fresh(traits);
            fresh.set_terminal_size(80, 25);
            EXPECT_LT(bytes.size(), frame(fresh, s).size());
        }
    }
    FrameWriter writer(utf8_16);
    writer.set_terminal_size(80, 25);
    Screen s = sample_screen();
    frame(writer, s);
    writer.invalidate();
    // ESC[2J clears the whole terminal. The empty frame after it shows that invalidate costs one
    // repaint and the writer then goes back to sending differences.
    EXPECT_NE(frame(writer, s).find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(frame(writer, s), "");
}

TEST(FrameWriter, CursorAtTheModelsPlaceShownIfVisible) {
    Screen s = sample_screen();
    FrameWriter writer(utf8_16);
    writer.set_terminal_size(80, 25);
    VirtualTerminal term(80, 25);
    term.feed(frame(writer, s));
    EXPECT_FALSE(term.cursor_visible());
    EXPECT_EQ(term.cursor_row(), s.cursor_row());
    // The cursor is put in place even while hidden, moved right by the 20 columns of margin. With
    // 25 rows there is no top margin, so the row is the model's own.
    EXPECT_EQ(term.cursor_column(), 20 + s.cursor_column());
    s.locate(7, 9);
    s.set_cursor_visible(true);
    const std::string show = frame(writer, s);
    term.feed(show);
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(term.cursor_row(), 7);
    EXPECT_EQ(term.cursor_column(), 29);
    s.set_cursor_visible(false);
    // Hiding the cursor must cost just this sequence, with no move beside it.
    EXPECT_EQ(frame(writer, s), "\x1b[?25l");
}

TEST(FrameWriter, NoticeWhileTooSmallThenTheScreenComesBack) {
    Screen s = sample_screen();
    FrameWriter writer(utf8_16);
    // Only the width is too small here: the sample uses rows 1 to 12, which 24 rows can hold. The
    // notice names both numbers all the same.
    writer.set_terminal_size(38, 24);
    EXPECT_FALSE(writer.fits(40));
    VirtualTerminal term(38, 24);
    term.feed(frame(writer, s));
    // One row, the size first, cut between words to the window's width.
    EXPECT_EQ(term.row_text(1), "40x12 needed (now 38x24): please make");
    EXPECT_EQ(term.row_text(2), "");
    EXPECT_TRUE(terminal_shows(term, s, writer, utf8_16));
    EXPECT_EQ(frame(writer, s), "") << "the notice shows already";

    writer.set_terminal_size(80, 25);
    ASSERT_TRUE(writer.fits(40));
    // A new, empty terminal, so the text can appear only if the change of size makes the writer
    // send the whole screen and not just differences from the notice.
    VirtualTerminal big(80, 25);
    big.feed(frame(writer, s));
    EXPECT_EQ(big.row_text(2), std::string(20, ' ') + " Disk Command Menu");
}

// ---- Terminals with fewer than 25 rows ----

// Screens laid out as the programs lay theirs out, reduced to the rows they use.
Screen menu_like() {  // rows 1 to 19, the cursor under them on row 20
    Screen s;
    s.set_width(40);
    // The gaps do not matter to the writer's choice of rows; what counts is the first and the last
    // row in use.
    for (int r : {1, 2, 3, 4, 5, 7, 10, 12, 14, 16, 18}) {
        s.locate(r, 2);
        s.print("text");
    }
    s.locate(19, 7);
    s.print(" ");
    colour(s, 7, 1);
    s.locate(19, 8);
    s.print(" ");  // a blank on another background is in use too
    colour(s, 7, 0);
    // The cursor's row counts as used, so this screen needs 20 rows although its last marked cell
    // is on row 19.
    s.locate(20, 1);
    return s;
}

Screen title_like() {  // rows 3 to 22, the status row 25, the cursor on row 23
    Screen s;
    s.set_width(40);
    s.locate(3, 1);
    s.print("logo");
    s.locate(22, 8);
    s.print("Press any key to continue.");
    s.locate(25, 30);
    s.print("status");
    s.locate(23, 1);
    return s;
}

Screen listing_that_scrolled() {  // 30 rows and the prompt: row 1 has scrolled away
    Screen s;
    s.set_width(80);
    // With this blank line, the names, another blank and the prompt, 33 lines are ended. The
    // cursor finishes on row 25, the prompt stands on row 24, and row 1 holds NAME8.
    s.end_line();
    for (int r = 0; r < 30; ++r) {
        s.print("NAME" + std::to_string(r));
        s.end_line();
    }
    s.end_line();
    s.print("Press any key to continue");
    s.end_line();
    return s;
}

Screen cursor_far_below() {  // text on row 1, the cursor alone on row 25
    Screen s;
    s.set_width(40);
    s.print("top");
    s.locate(25, 1);
    return s;
}

// The notice asks for the rows the screen uses (a screen that has scrolled shows in any
// number), on one row cut between words to the terminal's width, the size first.
TEST(FrameWriter, NoticeAsksForWhatTheScreenNeeds) {
    Screen full = title_like();
    // With the cursor on row 1 and the status on row 25 the screen needs all 25 rows; without this
    // move rows 3 to 25 would do, as in the case that asks for 23.
    full.locate(1, 1);
    struct Case {
        const char* name;
        Screen screen;
        int columns, rows;
        const char* notice;
    } cases[] = {
        {"the menu, too narrow", menu_like(), 39, 20, "40x20 needed (now 39x20): please make"},
        {"the title with its status row, too short", title_like(), 40, 22,
         "40x23 needed (now 40x22): please make"},
        {"every row in use", full, 80, 24,
         "40x25 needed (now 80x24): please make the terminal larger"},
        {"a listing that scrolled", listing_that_scrolled(), 79, 20,
         "80x20 needed (now 79x20): please make the terminal larger"},
        {"narrower than the words", menu_like(), 10, 25, "40x20"},
        {"narrower than the size", menu_like(), 4, 25, "40x"},
    };
    // The scrolled listing asks for the 20 rows the terminal already has, because only its width
    // is short. At 10 columns "40x20 needed" (12) is cut to the size alone; at 4 even the size
    // does not fit, and the notice stops after the x, so no half of a row count is shown.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameWriter writer(utf8_16);
        writer.set_terminal_size(c.columns, c.rows);
        ASSERT_FALSE(writer.shows(c.screen));
        VirtualTerminal term(c.columns, c.rows);
        term.feed(frame(writer, c.screen));
        EXPECT_EQ(term.row_text(1), c.notice);
        EXPECT_EQ(term.row_text(2), "");
    }
}

TEST(FrameWriter, ShortTerminalsShowTheRowsInUse) {
    using Window = FrameWriter::Window;
    // The second number of a Window is a count of rows, not the last row: {3, 23} covers rows 3 to
    // 25. No window means the notice is shown instead.
    struct Case {
        const char* name;
        Screen (*make)();
        int columns, rows;
        std::optional<Window> shown;
    };
    const Case cases[] = {
        {"menu at 25 rows", menu_like, 80, 25, Window{1, 25}},
        {"menu at 24 rows", menu_like, 80, 24, Window{1, 24}},
        {"menu at 23 rows", menu_like, 40, 23, Window{1, 23}},
        {"menu at 20 rows", menu_like, 40, 20, Window{1, 20}},
        {"menu at 19 rows", menu_like, 40, 19, std::nullopt},
        {"menu 39 columns wide", menu_like, 39, 25, std::nullopt},
        {"title at 24 rows", title_like, 80, 24, Window{2, 24}},
        {"title at 23 rows", title_like, 40, 23, Window{3, 23}},
        {"title at 22 rows", title_like, 40, 22, std::nullopt},
        {"scrolled listing at 25 rows", listing_that_scrolled, 80, 25, Window{1, 25}},
        {"scrolled listing at 24 rows", listing_that_scrolled, 80, 24, Window{2, 24}},
        {"scrolled listing at 23 rows", listing_that_scrolled, 100, 23, Window{3, 23}},
        {"cursor's row in use at 25 rows", cursor_far_below, 40, 25, Window{1, 25}},
        {"cursor's row in use at 24 rows", cursor_far_below, 40, 24, std::nullopt},
    };
    // Where several windows would hold the rows in use, the one from row 1 is expected: the menu
    // at 23 rows gives {1, 23}. The title at 24 rows must start at 2 to reach its status row. The
    // scrolled listing keeps its bottom rows and gives up the top ones, 25 - 23 + 1 = 3 at 23
    // rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen s = c.make();
        FrameWriter writer(utf8_16);
        writer.set_terminal_size(c.columns, c.rows);
        EXPECT_EQ(writer.window(s), c.shown);
        VirtualTerminal term(c.columns, c.rows);
        term.feed(frame(writer, s));
        EXPECT_TRUE(terminal_shows(term, s, writer, utf8_16));
    }
}

TEST(FrameWriter, AChangeOfWindowIsDiffed) {
    Screen s = title_like();
    FrameWriter writer(utf8_16);
    writer.set_terminal_size(40, 23);
    VirtualTerminal term(40, 23);
    term.feed(frame(writer, s));
    ASSERT_EQ(writer.window(s), (FrameWriter::Window{3, 23}));
    // The status row goes: the screen's top comes back into view and every row moves.
    s.locate(25, 30);
    // Six blanks cover the six letters of "status"; on the default background they no longer count
    // as use of row 25.
    s.print("      ");
    // Puts the cursor back on row 23. Left on row 25 it would keep that row in use, and the window
    // could not move up to row 1.
    s.locate(23, 1);
    ASSERT_EQ(writer.window(s), (FrameWriter::Window{1, 23}));
    const std::string moved = frame(writer, s);
    term.feed(moved);
    EXPECT_TRUE(terminal_shows(term, s, writer, utf8_16)) << printable(moved);
    // Screen row 3 was on terminal row 1 while the window began at 3; with the window at 1 it is
    // on terminal row 3.
    EXPECT_EQ(term.row_text(3), "logo");
}

// ---- Bytes ----

// The menu, then the screen one key leads to, as the program draws them.
std::pair<Screen, Screen> menu_then(const std::string& key) {
    testing_support::ProgramFlow flow;
    flow.run_diskcmd({key});
    // The screens are returned by value, so they outlive the flow that drew them.
    return {flow.frame(0), flow.last_frame()};
}

TEST(FrameWriter, EraseAndRepeatCutTheBytesOfScreenChanges) {
    // Only one-byte characters repeat: the frames drawn with `=` outside UTF-8.
    TerminalTraits xterm = ascii_16;
    xterm.repeat = true;
    // The cases below point into these pairs, so they must stay alive until the loop has ended.
    // Each key gets its own run, and a transition starts from the menu of that same run.
    const auto [menu, erase] = menu_then("e");
    const auto [menu_again, rename] = menu_then("r");
    struct Case {
        const char* name;
        TerminalTraits traits;
        const Screen* from;  // null: the first frame
        const Screen* to;
        std::size_t at_most;
    };
    const Case cases[] = {
        {"first menu frame", utf8_16, nullptr, &menu, 511},
        {"first menu frame, repeating", xterm, nullptr, &menu, 340},
        {"menu to erase screen", utf8_16, &menu, &erase, 90},
        {"menu to rename screen", utf8_16, &menu_again, &rename, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameWriter writer(c.traits);
        writer.set_terminal_size(80, 25);
        VirtualTerminal term(80, 25);
        // Sending the starting screen first leaves only the transition in the measured bytes. With
        // a null start the writer is new and the limit applies to the full first frame.
        if (c.from) term.feed(frame(writer, *c.from));
        const std::string bytes = frame(writer, *c.to);
        EXPECT_LE(bytes.size(), c.at_most) << printable(bytes);
        term.feed(bytes);
        EXPECT_TRUE(terminal_shows(term, *c.to, writer, c.traits));
    }
}

// A terminal that repeats may still repeat only one-byte characters (tmux does): a
// repeat after a UTF-8 glyph would leave the frame's rows short and every move after it
// in the wrong column.
TEST(FrameWriter, RepeatsOnlyWhereTheTerminalCan) {
    const auto [menu, erase] = menu_then("e");
    const struct {
        const char* name;
        TerminalTraits traits;
        bool repeats;
    } cases[] = {
        {"UTF-8, no repeat", {true, false, false}, false},
        {"UTF-8, repeat: the frame's glyphs are written out", {true, false, true}, false},
        {"ASCII, no repeat", {false, false, false}, false},
        {"ASCII, repeat", {false, false, true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameWriter writer(c.traits);
        writer.set_terminal_size(80, 25);
        const std::string bytes = frame(writer, menu);
        bool repeats = false;
        for (std::size_t i = 0; (i = bytes.find("\x1b[", i)) != std::string::npos; ++i) {
            std::size_t end = i + 2;
            while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
                ++end;
            // Final b is the repeat sequence (REP), which prints the preceding character again as
            // many times as its parameter says.
            if (end == bytes.size() || bytes[end] != 'b') continue;
            repeats = true;
            // The byte just before the sequence ends the character being repeated. In UTF-8 the
            // last byte of a longer character is 0x80 or above, so a value below that proves a
            // one-byte character.
            EXPECT_LT(static_cast<unsigned char>(bytes[i - 1]), 0x80) << printable(bytes);
        }
        // Checked both ways: a terminal without the ability must get no repeat, and the ASCII
        // terminal with it must get at least one, so a writer that never repeats fails as well.
        EXPECT_EQ(repeats, c.repeats) << printable(bytes);
    }
}

}  // namespace
