// The diskette question: its rows and colours at both widths, and its answers.
#include <gtest/gtest.h>

#include "diskcmd.hpp"
#include "program_flow.hpp"

namespace {

using namespace testing_support;

// Calls the question directly, without the menu around it, so the keys have to be queued before
// the call and the count of keys taken starts at zero. One test checks the answer and how many
// keys it used up; the other checks the screen as it stood before the first key.
struct AnswerCase {
    std::vector<console::Key> script;
    bool yes;
    std::size_t keys_taken;
};

TEST(ConfirmDisk, Answers) {
    const AnswerCase cases[] = {
        {keys("y"), true, 1},
        {keys("Y"), true, 1},
        {keys("n"), false, 1},
        {keys("N"), false, 1},
        {keys({escape}), false, 1},
        {keys("xY"), true, 2},
        {keys({enter, f1, "q", "1", "n"}), false, 5},
    };
    // Keys other than y, n and Escape are skipped: "xY" takes two keys, and Enter does not stand
    // for an answer.
    for (const AnswerCase& c : cases) {
        ProgramFlow flow;
        flow.backend.type(c.script);
        diskcmd::DiskCmd p(flow.con);
        EXPECT_EQ(diskcmd::confirm_disk(p, "data"), c.yes) << c.script.size();
        EXPECT_EQ(flow.backend.keys_used(), c.keys_taken);
        EXPECT_EQ(flow.backend.beeps(), 0) << "other keys wait silently";
    }
}

TEST(ConfirmDisk, RowsNineAndTenInColourElevenAtBothWidths) {
    for (int width : {40, 80}) {
        ProgramFlow flow;
        flow.backend.type(keys("xy"));
        diskcmd::DiskCmd p(flow.con);
        flow.con.set_width(width);
        flow.con.set_colour(7, 0);
        // This text must survive, which shows that the question neither clears the screen nor
        // starts at the cursor.
        flow.con.print_text("above");
        EXPECT_TRUE(diskcmd::confirm_disk(p, "DOS master"));
        const console::Screen& s = flow.frame(0);
        EXPECT_EQ(console::row_utf8(s, 1), "above");
        EXPECT_EQ(console::row_utf8(s, 9), "    Place DOS master disk in drive.") << width;
        EXPECT_EQ(console::row_utf8(s, 10), "    Is disk drive ready (Y/N)?") << width;
        EXPECT_EQ(s.cell(10, 31).glyph, ' ');
        // Every cell of both rows: the text in 11 on black, the rest of each row as it was.
        for (int c = 1; c <= width; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(s.cell(9, c).fg, c <= 35 ? 11 : 7);
            // The visible text ends in column 30; the blank printed after it carries colour 11
            // too, so the limit is 31.
            EXPECT_EQ(s.cell(10, c).fg, c <= 31 ? 11 : 7);
            EXPECT_EQ(s.cell(9, c).bg, 0);
            EXPECT_EQ(s.cell(10, c).bg, 0);
        }
        EXPECT_EQ(s.cursor_row(), 11);
        EXPECT_EQ(s.cursor_column(), 1);
        EXPECT_EQ(s.foreground(), 7);
        EXPECT_EQ(s.width(), width);
    }
}

}  // namespace
