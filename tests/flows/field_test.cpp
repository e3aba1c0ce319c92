// The text field, as a table of key sequences against the result and the echo.
#include <gtest/gtest.h>

#include "diskcmd.hpp"
#include "program_flow.hpp"

namespace {

using namespace testing_support;

// One row of the table: the keys to type, the string read_field must return and the text it must
// leave on the screen. The last two differ after Escape, where the typed text stays visible but
// the result is the one-character marker.
struct FieldCase {
    const char* name;
    int max_length;
    std::vector<console::Key> script;
    std::string result;
    std::string echo;  // row 8 from the field's column 14, trailing blanks cut
};

// The braces fill FieldCase by position, so a change in the order of its members has to be made
// here too.
FieldCase make(const char* name, int max_length, std::vector<console::Key> script,
               std::string result, std::string echo) {
    return {name, max_length, std::move(script), std::move(result), std::move(echo)};
}

// Exactly as long as the limit of 20 in the cases that use it, so the "u" typed after it is the
// 21st character.
const std::string twenty = "abcdefghijklmnopqrst";

class Field : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Field, Case) {
    const FieldCase& c = GetParam();
    ProgramFlow flow;
    flow.backend.type(c.script);
    diskcmd::DiskCmd p(flow.con);
    flow.con.locate(8, 14);
    // The script must hold the key that ends the field, Enter or Escape, because read_field
    // returns only on one of them.
    const std::string result = diskcmd::read_field(p, c.max_length);
    EXPECT_EQ(result, c.result);
    const console::Screen& s = flow.con.screen();
    // String index 13 is column 14, where the field starts. The row is compared in the screen's
    // own one-byte codes, so \xA1 counts as one character.
    std::string echo = s.row_text(8).substr(13);
    // The row is filled with blanks to its full width. The cut would also hide a blank typed at
    // the end, which only the check of the result could show.
    while (!echo.empty() && echo.back() == ' ')
        echo.pop_back();
    EXPECT_EQ(echo, c.echo);
    EXPECT_EQ(s.cursor_row(), 9) << "the field ends its row";
    EXPECT_EQ(s.cursor_column(), 1);
    EXPECT_FALSE(s.cursor_visible());
    // Keys that are dropped, such as a character over the limit or a Tab, still count as read, so
    // the count must equal the whole script.
    EXPECT_EQ(flow.backend.keys_used(), c.script.size()) << "the field reads no key more";
}

// At the limit the field still reads keys but stores none: after twenty characters and "u",
// Backspace removes "t" and "Z" takes its place, which gives "...qrsZ". In the code filter, the
// double quote, \x80 and \xA0 are dropped while \x7f and \xA1 are kept.
INSTANTIATE_TEST_SUITE_P(
    Keys, Field,
    ::testing::Values(
        make("typed_then_enter", 25, keys({"REPORT.WKS", enter}), "REPORT.WKS", "REPORT.WKS"),
        make("escape_after_text_gives_the_marker", 25, keys({"ABC", escape}), "\x1b", "ABC"),
        make("enter_on_empty", 25, keys({enter}), "", ""),
        make("21st_key_neither_echoed_nor_stored", 20, keys({twenty, "u", enter}), twenty, twenty),
        make("backspace_still_works_at_the_limit", 20, keys({twenty, "u", backspace, "Z", enter}),
             "abcdefghijklmnopqrsZ", "abcdefghijklmnopqrsZ"),
        make("escape_still_works_at_the_limit", 20, keys({twenty, "u", escape}), "\x1b", twenty),
        make("backspace_rubs_out", 25, keys({"ab", backspace, backspace, "c", enter}), "c", "c"),
        make("backspace_on_empty_prints_nothing", 25, keys({backspace, "x", enter}), "x", "x"),
        make("filter_by_code", 25, keys({"\"", "\x7f", "\x80", "\xA0", "\xA1", enter}), "\x7f\xA1",
             "\x7f\xA1"),
        make("control_and_two_character_keys_ignored", 25,
             keys({"a", "\t", "\x01", f1, up, "b", enter}), "ab", "ab")),
    [](const ::testing::TestParamInfo<FieldCase>& p) { return std::string(p.param.name); });

// Frame 0 is before Backspace and frame 1 after it. The prompt is 13 characters long, so the field
// starts in column 14, and the cursor must still be there.
TEST(Field, BackspaceOnEmptyLeavesTheScreenUntouched) {
    ProgramFlow flow;
    flow.backend.type(keys({backspace, enter}));
    diskcmd::DiskCmd p(flow.con);
    flow.con.print_text("  File name: ");
    diskcmd::read_field(p, 25);
    EXPECT_EQ(console::screen_text(flow.frame(1)), console::screen_text(flow.frame(0)));
    EXPECT_EQ(flow.frame(1).cursor_column(), 14);
}

TEST(Field, CursorShowsWhereTheNextCharacterGoes) {
    ProgramFlow flow;
    flow.backend.type(keys({"ab", enter}));
    diskcmd::DiskCmd p(flow.con);
    flow.con.locate(12, 18);
    diskcmd::read_field(p, 20);
    // Frame 1 waits for "b" with "a" already echoed in column 18, so the cursor stands in column
    // 19.
    const console::Screen& before_b = flow.frame(1);
    EXPECT_TRUE(before_b.cursor_visible());
    EXPECT_EQ(before_b.cursor_row(), 12);
    EXPECT_EQ(before_b.cursor_column(), 19);
}

}  // namespace
