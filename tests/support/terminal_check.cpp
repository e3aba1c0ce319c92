// See terminal_check.hpp.
#include "terminal_check.hpp"

#include "text/cp437.hpp"

namespace testing_support {
namespace {

using console::FrameWriter;
using console::Screen;
using console::TerminalTraits;

// What the terminal must show in a cell of the screen.
std::string glyph_text(std::uint8_t glyph, const TerminalTraits& traits) {
    if (!traits.utf8) return std::string(1, console::ascii_stand_in(glyph));
    std::string text;
    // Glyph 0 is looked up as a space, so a cell holding it is expected to be blank, and the cell
    // check then leaves its foreground out.
    console::append_utf8(text, console::cp437_unicode[glyph == 0 ? ' ' : glyph]);
    return text;
}

}  // namespace

::testing::AssertionResult terminal_shows(const VirtualTerminal& term, const Screen& screen,
                                          const FrameWriter& writer, const TerminalTraits& traits) {
    // An empty result means the screen does not fit; then the notice is all the terminal may show,
    // and neither cells nor cursor are compared with the model.
    const auto window = writer.window(screen);
    if (!window) {
        for (int r = 1; r <= term.rows(); ++r) {
            const std::string want = r == 1 ? writer.notice(screen) : "";
            if (term.row_text(r) != want)
                return ::testing::AssertionFailure()
                       << "notice row " << r << ": '" << term.row_text(r) << "', not '" << want
                       << "'";
            // The row's text says nothing of colours, so each cell's background is checked apart:
            // 0 is black, and -1 the terminal's own default, which monochrome keeps.
            for (int c = 1; c <= term.columns(); ++c)
                if (term.cell(r, c).bg != (traits.monochrome ? -1 : 0))
                    return ::testing::AssertionFailure()
                           << "notice row " << r << " column " << c << " not on black";
        }
        return ::testing::AssertionSuccess();
    }
    const int width = screen.width();
    const int left = writer.left_margin(width);
    // The top margin counts only when the window holds all the screen's rows; a shorter window
    // starts at the terminal's first row.
    const int top = window->rows == Screen::rows ? writer.top_margin() : 0;
    // Monochrome draws in the terminal's own colours: intense for bright, reverse video
    // (not seen here) for a background.
    auto colour = [&](int c) { return traits.monochrome ? -1 : traits.eight_colours ? c & 7 : c; };
    for (int r = 1; r <= term.rows(); ++r) {
        for (int c = 1; c <= term.columns(); ++c) {
            const auto got = term.cell(r, c);
            // Both rows count from 1. With no top margin and a window whose first row is 4,
            // terminal row 1 shows screen row 4 (1 - 0 + 4 - 1).
            const int screen_row = r - top + window->first - 1;
            const int screen_column = c - left;
            const bool inside =
                r > top && r <= top + window->rows && screen_column >= 1 && screen_column <= width;
            // These starting values describe a margin cell, a blank on the border colour; a cell
            // inside the window replaces them.
            std::string text = " ";
            int fg = -1;
            int bg = colour(screen.border());
            bool bold = false;
            if (inside) {
                const console::Cell& cell = screen.cell(screen_row, screen_column);
                text = glyph_text(cell.glyph, traits);
                bg = colour(cell.bg);
                if (text != " ") {
                    fg = colour(cell.fg);
                    // With eight colours a bright foreground shows as its dark colour in bold: 12
                    // is expected as 4 (12 & 7) and bold. Monochrome keeps only the bold.
                    bold = (traits.eight_colours || traits.monochrome) && cell.fg >= 8;
                }
            }
            const bool glyph = text != " ";
            // A blank shows no foreground, so its colour and boldness may differ without failing
            // the check.
            if (got.text != text || got.bg != bg || (glyph && (got.fg != fg || got.bold != bold)))
                return ::testing::AssertionFailure()
                       << "terminal row " << r << " column " << c << ": shows '" << got.text
                       << "' fg " << got.fg << (got.bold ? " bold" : "") << " bg " << got.bg
                       << ", the model '" << text << "' fg " << fg << (bold ? " bold" : "")
                       << " bg " << bg;
        }
    }
    // The cell mapping turned round: with no top margin and a window from row 4, a cursor on
    // screen row 6 belongs on terminal row 3.
    const int row = top + screen.cursor_row() - window->first + 1;
    const int column = left + screen.cursor_column();
    if (term.cursor_row() != row || term.cursor_column() != column)
        return ::testing::AssertionFailure()
               << "cursor at " << term.cursor_row() << "," << term.cursor_column()
               << ", the model's at " << row << "," << column;
    if (term.cursor_visible() != screen.cursor_visible())
        return ::testing::AssertionFailure() << "cursor visibility";
    return ::testing::AssertionSuccess();
}

std::string printable(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char b : bytes) {
        // Where char is signed, the bytes of a UTF-8 character are negative and would pass for
        // controls below 0x20.
        const auto u = static_cast<unsigned char>(b);
        if (u == 0x1b) {
            out += "\\e";
        } else if (u < 0x20) {
            out += "\\x";
            // Two hex digits, high half first: a line feed (10) becomes \x0a.
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += b;
        }
    }
    return out;
}

}  // namespace testing_support
