// The child's alternate screen: entered each of the three ways and left, what shows of the
// main screen afterwards, its colours and the cursor, as a terminal shows them. Where
// libvterm's own screen layer knows the modes, it is fed the same bytes and every cell and
// the cursor must match it.
#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "child/child_screen.hpp"
#include "text/pc_colours.h"
#include "text/screen.hpp"
#include "text/screen_text.hpp"

namespace console {

// So that a failed comparison shows the cell.
static void PrintTo(const Cell& cell, std::ostream* out) {
    *out << "'" << static_cast<char>(cell.glyph) << "' " << int{cell.fg} << " on " << int{cell.bg};
}

}  // namespace console

namespace {

using namespace console;

constexpr int width = 80;
constexpr int start_row = 3;  // below the two empty rows format leaves
constexpr int own_fg = 7, own_bg = 1;

// A terminal with both screens: libvterm's screen layer, in the PC palette.
class Reference {
  public:
    Reference() : vt_(vterm_new(Screen::rows, width), vterm_free) {
        vterm_set_utf8(vt_.get(), 1);
        screen_ = vterm_obtain_screen(vt_.get());
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    void feed(const std::string& bytes) {
        vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    }
    Cell cell(int row, int column) const {
        VTermScreenCell got{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &got);
        Cell cell{got.chars[0] == 0 ? std::uint8_t{' '} : static_cast<std::uint8_t>(got.chars[0]),
                  colour(got.fg, true), colour(got.bg, false)};
        if (got.attrs.bold && cell.fg < 8) cell.fg = static_cast<std::uint8_t>(cell.fg + 8);
        if (got.attrs.reverse) std::swap(cell.fg, cell.bg);
        return cell;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        return pos;
    }

  private:
    // The cases use the terminal's default colours and the 16 indexed ones only.
    static std::uint8_t colour(const VTermColor& c, bool foreground) {
        if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
            return static_cast<std::uint8_t>(foreground ? own_fg : own_bg);
        return static_cast<std::uint8_t>(swap_pc_ansi(c.indexed.idx));
    }

    std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
    VTermScreen* screen_ = nullptr;
};

// Where the model first differs from the reference, or nothing.
std::string first_difference(const Screen& screen, const Reference& reference) {
    for (int row = 1; row <= Screen::rows; ++row)
        for (int column = 1; column <= width; ++column)
            if (screen.cell(row, column) != reference.cell(row, column))
                return "row " + std::to_string(row) + " column " + std::to_string(column) + ": " +
                       testing::PrintToString(screen.cell(row, column)) + ", not " +
                       testing::PrintToString(reference.cell(row, column));
    return "";
}

// Two lines in red, the second on green, the pen left red on green at (4,4).
const std::string main_lines = "\x1b[31mone\r\n\x1b[42mtwo";
// A cleared alternate screen with a line in cyan on magenta at its top, the cursor
// after it at (1,9).
const std::string alternate_lines = "\x1b[2J\x1b[H\x1b[36;45malt text";
const std::string after = " after alt";

struct AlternateCase {
    const char* name;
    std::string bytes;
    // What the reference is fed instead, where it lacks what the bytes use; "-": none.
    std::string reference;
    std::vector<std::string> rows;  // rows 1 to 5
    int cursor_row, cursor_column;
};

TEST(ChildScreenAlternate, LeavingShowsTheMainScreenAsItWasLeft) {
    const std::string lines30 = [] {
        std::string lines;
        for (int i = 0; i < 30; ++i)
            lines += "scrolled " + std::to_string(i) + "\r\n";
        return lines;
    }();
    const AlternateCase cases[] = {
        // 1049 saves the cursor and the pen, and gives them back.
        {"1049",
         main_lines + "\x1b[?1049h" + alternate_lines + "\x1b[?1049l" + after,
         "",
         {"", "", "one", "two after alt", ""},
         4,
         14},
        // 1047 and 47 leave the cursor and the pen where the alternate screen had them.
        {"1047",
         main_lines + "\x1b[?1047h" + alternate_lines + "\x1b[?1047l" + after,
         "",
         {"         after alt", "", "one", "two", ""},
         1,
         19},
        {"47",
         main_lines + "\x1b[?47h" + alternate_lines + "\x1b[?47l" + after,
         main_lines + "\x1b[?1047h" + alternate_lines + "\x1b[?1047l" + after,
         {"         after alt", "", "one", "two", ""},
         1,
         19},
        {"several modes in one sequence",
         main_lines + "\x1b[?25;1049h" + alternate_lines + "\x1b[?1049;25l" + after,
         main_lines + "\x1b[?25h\x1b[?1049h" + alternate_lines + "\x1b[?1049l\x1b[?25l" + after,
         {"", "", "one", "two after alt", ""},
         4,
         14},
        {"scrolled on the alternate screen, in a region and whole",
         main_lines + "\x1b[?1049h\x1b[2;5r\x1b[5H\n\n\n\x1b[r" + lines30 + "\x1b[?1049l" + after,
         "",
         {"", "", "one", "two after alt", ""},
         4,
         14},
        // The second entry saves the cursor again and clears; the main screen stays.
        {"entered twice, left once",
         main_lines + "\x1b[?1049ha\x1b[?1049hb\x1b[?1049l" + after,
         "",
         {"", "", "one", "two  after alt", ""},
         4,
         15},
        {"left when not on it",
         main_lines + "\x1b[?1047l" + after,
         "",
         {"", "", "one", "two after alt", ""},
         4,
         14},
        {"ended on the alternate screen",
         main_lines + "\x1b[?1049h" + alternate_lines,
         "",
         {"alt text", "", "", "", ""},
         1,
         9},
        // The child's terminal stays 80 by 25 whatever it asks for.
        {"a resize asked for",
         main_lines + "\x1b[?1049h\x1b[8;10;40t\x1b[?3h\x1b[H" + std::string(85, 'w'),
         "",
         {std::string(80, 'w'), "wwwww", "", "", ""},
         2,
         6},
        // What 47 shows is the alternate screen as it was left, unless 1047 cleared it.
        {"47 after 47",
         main_lines + "\x1b[?47h\x1b[Hkept\x1b[?47l\x1b[?47h",
         "-",
         {"kept", "", "", "", ""},
         1,
         5},
        {"47 after 1049",
         main_lines + "\x1b[?1049h\x1b[Hkept\x1b[?1049l\x1b[?47h",
         "-",
         {"kept", "", "", "", ""},
         4,
         4},
        {"47 after 1047",
         main_lines + "\x1b[?47h\x1b[Hkept\x1b[?1047l\x1b[?47h",
         "-",
         {"", "", "", "", ""},
         1,
         5},
    };
    for (const AlternateCase& c : cases) {
        SCOPED_TRACE(c.name);
        Screen screen;
        screen.set_width(width);
        screen.set_colour(own_fg, own_bg, own_bg);
        screen.clear();
        screen.locate(start_row, 1);
        {
            ChildScreen shown(screen);
            // Cut into single bytes, as the slowest reads would.
            for (char b : c.bytes)
                shown.feed(std::string(1, b));
        }
        for (int row = 1; row <= 5; ++row)
            EXPECT_EQ(row_utf8(screen, row), c.rows[row - 1]) << "row " << row;
        EXPECT_EQ(screen.cursor_row(), c.cursor_row);
        EXPECT_EQ(screen.cursor_column(), c.cursor_column);
        if (c.reference == "-") continue;
        Reference reference;
        reference.feed("\x1b[" + std::to_string(start_row) + "H" +
                       (c.reference.empty() ? c.bytes : c.reference));
        EXPECT_EQ(first_difference(screen, reference), "");
        EXPECT_EQ(screen.cursor_row(), reference.cursor().row + 1);
        EXPECT_EQ(screen.cursor_column(), reference.cursor().col + 1);
    }
}

}  // namespace
