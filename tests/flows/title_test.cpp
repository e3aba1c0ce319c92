// The title screen cell by cell on the virtual backend: fixed rows, colours, the logo
// and notice by their placement, the status row, and the hand-over to the menu.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "program_flow.hpp"
#include "text/cp437.hpp"
#include "title.hpp"

namespace {

using namespace testing_support;
using console::Screen;

struct TitleFlow : ProgramFlow {
    // Runs the title program with `script`; true when it handed over.
    bool run(const std::vector<Key>& script) {
        backend.type(script);
        try {
            title::run(con);
        } catch (const console::ScriptEnded&) {
        } catch (const console::HandedOver&) {
            return true;
        }
        return false;
    }
    // The screen the user saw when the program asked for its key.
    const Screen& title_screen() const { return last_frame(); }
    void status_file(const std::string& ninth_item) {
        drive_c.write("status.dat", "1\n2\n3\n4\n5\n6\n7\n8\n" + ninth_item + "\n");
    }
    void program(const std::string& name) const {
        ::chmod(drive_c.write(name, "#!/bin/sh\n").c_str(), 0755);
    }
};

// Every row but the logo (3-7) and the notice (10-14), which are checked by placement.
const char* const fixed_rows[] = {
    /* 1 */ "",
    /* 2 */ "",
    /* 8 */ "",
    /* 9 */ "              Version 1.00",
    /* 15 */ "",
    /* 16 */ " ╔════════════════════════════════════╗",
    /* 17 */ " ║                                    ║",
    /* 18 */ " ║      THE TARNWICK SPREADSHEET      ║",
    /* 19 */ " ║                                    ║",
    /* 20 */ " ╚════════════════════════════════════╝",
    /* 21 */ "",
    /* 22 */ "       Press any key to continue.",
    /* 23 */ "",
    /* 24 */ "",
};
constexpr int fixed_row_numbers[] = {1, 2, 8, 9, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// The columns a row's text takes: first and last non-blank cell.
std::pair<int, int> extent(const Screen& s, int row) {
    int first = 0, last = 0;
    for (int c = 1; c <= s.width(); ++c)
        if (s.cell(row, c).glyph != ' ') {
            if (first == 0) first = c;
            last = c;
        }
    return {first, last};
}

void expect_fixed_rows(const Screen& s) {
    for (std::size_t i = 0; i < std::size(fixed_row_numbers); ++i)
        EXPECT_EQ(console::row_utf8(s, fixed_row_numbers[i]), fixed_rows[i])
            << "row " << fixed_row_numbers[i];
}

TEST(TitleScreen, FixedRowsColoursAndCursorWithoutStatusFile) {
    TitleFlow flow;
    flow.run({});
    const Screen& s = flow.title_screen();
    EXPECT_EQ(s.width(), 40);
    expect_fixed_rows(s);
    EXPECT_EQ(console::row_utf8(s, 25), "");
    EXPECT_EQ(s.border(), 0);
    EXPECT_EQ(s.cursor_row(), 23);
    EXPECT_EQ(s.cursor_column(), 1);

    // Colour by region: every cell on black; text in the colour it was printed in.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 40; ++c) {
            const console::Cell& cell = s.cell(r, c);
            ASSERT_EQ(cell.bg, 0) << r << "," << c;
            if (cell.glyph == ' ') continue;
            int fg = 14;  // logo and version
            if (r >= 10 && r <= 14) fg = 11;
            if (r >= 16) fg = 3;  // frame and "Press any key"
            ASSERT_EQ(cell.fg, fg) << r << "," << c;
        }
}

TEST(TitleScreen, LogoFiveRowsOfBoxGlyphsAcrossColumnsOneTo38) {
    TitleFlow flow;
    flow.run({});
    const Screen& s = flow.title_screen();
    const std::u32string allowed = U" ╔╗╚╝═║╦╠╣╕╒╘╛╡╥╨";
    int first = 40, last = 0;
    for (int r = 3; r <= 7; ++r) {
        const auto [from, to] = extent(s, r);
        ASSERT_NE(from, 0) << "logo row " << r << " is empty";
        first = std::min(first, from);
        last = std::max(last, to);
        for (int c = 1; c <= 40; ++c) {
            const char32_t glyph = console::cp437_unicode[s.cell(r, c).glyph];
            EXPECT_NE(allowed.find(glyph), std::u32string::npos) << "row " << r << " col " << c;
        }
    }
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 38);
}

TEST(TitleScreen, NoticeLinesCentredInColourEleven) {
    TitleFlow flow;
    flow.run({});
    const Screen& s = flow.title_screen();
    const struct {
        int row, first, last;
    } lines[] = {{10, 8, 33}, {11, 20, 21}, {12, 14, 27}, {13, 3, 39}, {14, 7, 34}};
    for (const auto& line : lines) {
        EXPECT_EQ(extent(s, line.row), std::make_pair(line.first, line.last)) << line.row;
        for (int c = line.first; c <= line.last; ++c) {
            const auto glyph = s.cell(line.row, c).glyph;
            EXPECT_TRUE(glyph >= 32 && glyph < 127) << line.row << "," << c;
        }
    }
    // The fourth line brings its two leading blanks, printed in the notice's colour;
    // the other lines are reached by moving the cursor, which prints nothing.
    EXPECT_EQ(s.cell(13, 1).fg, 11);
    EXPECT_EQ(s.cell(13, 2).fg, 11);
    EXPECT_EQ(s.cell(10, 7).fg, 14);
    EXPECT_EQ(s.cell(14, 6).fg, 14);
}

const std::string item31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
const std::string item57 = item31 + "abcdefghijklmnopqrstuvwxyz";

const struct StatusRowCase {
    const char* name;
    std::string ninth_item;
    std::string row25;
} status_row_cases[] = {
    {"one character at columns 36-39", "5", " v1.00             TS              Ed 5"},
    {"19 characters overwrite the S", "ABCDEFGHIJKLMNOP",
     " v1.00             TEd ABCDEFGHIJKLMNOP"},
    {"34 characters overwrite the version's end", item31, " v1.0Ed " + item31},
    {"60 characters show their last 39", item57, item57.substr(57 - 39)},
};

TEST(TitleScreen, StatusRow) {
    for (const StatusRowCase& c : status_row_cases) {
        SCOPED_TRACE(c.name);
        TitleFlow flow;
        flow.status_file(c.ninth_item);
        flow.run({});
        const Screen& s = flow.title_screen();
        EXPECT_EQ(console::row_utf8(s, 25), c.row25);
        for (int col = 1; col <= 40; ++col)
            if (s.cell(25, col).glyph != ' ') {
                EXPECT_EQ(s.cell(25, col).fg, 7) << col;
            }
        EXPECT_EQ(s.cell(25, 40).glyph, ' ');
        // Written without ending a row: nothing scrolled.
        expect_fixed_rows(s);
        EXPECT_EQ(s.cursor_row(), 25);
    }
}

TEST(TitleScreen, AnyKeyHandsOverToTheMenuWithoutEcho) {
    for (const Key& key : {Key("x"), enter, escape, f1, Key(" "), Key("\xE9")}) {
        TitleFlow flow;
        flow.program("MENU.EXE");
        ASSERT_TRUE(flow.run({key})) << int(key[0]);
        EXPECT_EQ(flow.backend.keys_used(), 1u);
        EXPECT_EQ(console::screen_text(flow.con.screen()), console::screen_text(flow.last_frame()));
        EXPECT_EQ(flow.con.screen().cursor_row(), 23);
        EXPECT_EQ(flow.con.screen().cursor_column(), 1);
    }
}

TEST(TitleScreen, MenuFoundInTheCurrentDirectoryInEitherCase) {
    for (const char* name : {"menu.exe", "MENU.EXE", "Menu.Exe"}) {
        TitleFlow flow;
        flow.program(name);
        ASSERT_TRUE(flow.run({"x"})) << name;
        EXPECT_EQ(flow.backend.hand_overs().at(0), flow.drive_c.str() + "/" + name);
    }
}

// No handler is active after the status read: even after a good status file, a missing
// menu program ends the title program with the layer's report.
TEST(TitleScreen, MissingMenuEscapesAsDiskError) {
    TitleFlow flow;
    flow.status_file("5");
    flow.backend.type({"x"});
    try {
        title::run(flow.con);
        FAIL() << "title::run returned";
    } catch (const console::DiskError& e) {
        EXPECT_EQ(e.number(), 53);
        EXPECT_EQ(e.subject(), "MENU");
    }
    EXPECT_EQ(console::row_utf8(flow.last_frame(), 25), " v1.00             TS              Ed 5");
}

TEST(TitleScreen, FailedExecEscapesWithItsNumber) {
    TitleFlow flow;
    flow.program("menu.exe");
    flow.backend.fail_exec(70);
    flow.backend.type({"x"});
    try {
        title::run(flow.con);
        FAIL() << "title::run returned";
    } catch (const console::DiskError& e) {
        EXPECT_EQ(e.number(), 70);
    }
}

}  // namespace
