// See screen_svg.hpp. Every glyph is placed at its own cell, so the picture keeps the
// grid whatever font the viewer finds; the font is sized so that its box glyphs span
// the cell's height and frame lines join as they did on the display.
#include "screen_svg.hpp"

#include <array>
#include <cstdio>

#include "text/cp437.hpp"

namespace tools {
namespace {

// The colour text display's palette, in the PC's order.
constexpr std::array<const char*, 16> palette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// A 25-row screen fills a 4:3 picture of 800 by 600 at either width, as on the monitor.
constexpr double picture_width = 800;
constexpr double cell_height = 24;
constexpr double margin = 24;
// Font metrics of a typical monospace face, in em: ascent plus descent spans the cell.
constexpr double font_ascent = 0.928;
constexpr double font_height = 1.164;
constexpr double font_advance = 0.602;
constexpr const char* font_family =
    "'DejaVu Sans Mono', 'Liberation Mono', Consolas, 'Lucida Console', 'Courier New', "
    "monospace";

std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    std::string text = buffer;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

void append_escaped(std::string& out, char32_t c) {
    switch (c) {
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        default:
            console::append_utf8(out, c);
    }
}

}  // namespace

std::string screen_svg(const console::Screen& screen) {
    const int columns = screen.width();
    const double cell_width = picture_width / columns;
    const double font_size = cell_height / font_height;
    // Glyphs are drawn at their natural width, then scaled to fill the cell.
    const double stretch = cell_width / (font_size * font_advance);
    const double total_width = picture_width + 2 * margin;
    const double total_height = cell_height * console::Screen::rows + 2 * margin;

    std::string out;
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(total_width) +
           "\" height=\"" + number(total_height) + "\" viewBox=\"0 0 " + number(total_width) + " " +
           number(total_height) + "\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"" +
           std::string(palette[static_cast<std::size_t>(screen.border())]) + "\"/>\n";

    // Backgrounds: one rectangle for each run of cells with the same colour.
    for (int r = 1; r <= console::Screen::rows; ++r) {
        const double y = margin + (r - 1) * cell_height;
        for (int c = 1; c <= columns;) {
            const int bg = screen.cell(r, c).bg;
            int end = c;
            while (end + 1 <= columns && screen.cell(r, end + 1).bg == bg)
                ++end;
            out += "<rect x=\"" + number(margin + (c - 1) * cell_width) + "\" y=\"" + number(y) +
                   "\" width=\"" + number((end - c + 1) * cell_width) + "\" height=\"" +
                   number(cell_height) + "\" fill=\"" + palette[static_cast<std::size_t>(bg)] +
                   "\"/>\n";
            c = end + 1;
        }
    }

    // Glyphs: one text element each, at its own cell, so no font can shift the grid.
    out += "<g font-family=\"" + std::string(font_family) + "\" font-size=\"" + number(font_size) +
           "\" transform=\"scale(" + number(stretch) + " 1)\">\n";
    for (int r = 1; r <= console::Screen::rows; ++r) {
        const std::string baseline =
            number(margin + (r - 1) * cell_height + font_ascent * font_size);
        for (int c = 1; c <= columns; ++c) {
            const console::Cell& cell = screen.cell(r, c);
            // Blank, NUL and the no-break blank show nothing but their background.
            if (cell.glyph == ' ' || cell.glyph == 0 || cell.glyph == 255) continue;
            out += "<text x=\"" + number((margin + (c - 1) * cell_width) / stretch) + "\" y=\"" +
                   baseline + "\" fill=\"" + palette[cell.fg] + "\">";
            append_escaped(out, console::cp437_unicode[cell.glyph]);
            out += "</text>\n";
        }
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace tools
