// The fixed art and texts of the title screen: the logo and the rights notice. Kept
// apart from the drawing so the letters can be read, and changed, as a picture.
#pragma once

#include <array>
#include <string_view>

#include "text/cp437.hpp"

namespace title {

using console::operator""_cp;

// TARNWICK in box glyphs, five rows of 38 characters printed from column 1.
inline constexpr std::array<std::string_view, 5> logo = {
    "══╦══ ╔══╗ ╔══╗ ╔╗ ╥ ╥   ╥ ╥ ╔══╕ ╥  ╥"_cp, "  ║   ║  ║ ║  ║ ║╚╗║ ║   ║ ║ ║    ║ ╔╝"_cp,
    "  ║   ╠══╣ ╠═╦╝ ║ ╚╣ ║ ╥ ║ ║ ║    ╠═╣ "_cp, "  ║   ║  ║ ║ ╚╗ ║  ║ ║ ║ ║ ║ ║    ║ ╚╗"_cp,
    "  ╨   ╨  ╨ ╨  ╨ ╨  ╨ ╚═╨═╝ ╨ ╚══╛ ╨  ╨"_cp,
};

// The rights notice, with the columns that centre each line on 40 columns; the fourth
// line starts in column 1 and brings its own two blanks.
struct NoticeLine {
    int column;
    std::string_view text;
};
inline constexpr std::array<NoticeLine, 5> notice = {{
    {8, "Copyright (C) 1986 to 1988"},
    {20, "by"},
    {14, "Ostrel Systems"},
    {1, "  and Hollowell & Pike Software Limited"},
    {7, "All rights jointly reserved."},
}};

static_assert([] {
    for (std::string_view row : logo)
        if (row.size() != 38) return false;
    return true;
}());
static_assert(notice[0].text.size() == 26 && notice[1].text.size() == 2 &&
              notice[2].text.size() == 14 && notice[3].text.size() == 39 &&
              notice[4].text.size() == 28);

}  // namespace title
