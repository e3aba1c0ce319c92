// See banner.hpp. Every line is 39 bytes and starts with a blank, so on a 40-column
// screen it fills columns 2 to 39 and never reaches the wrapping last column.
#include "look/banner.hpp"

#include <cassert>

#include "text/cp437.hpp"

namespace console {

void draw_banner(Console& con, BannerTitle title, ColourMode colour_mode) {
    constexpr std::string_view top = " ╔════════════════════════════════════╗"_cp;
    constexpr std::string_view side = " ║                                    ║"_cp;
    constexpr std::string_view bottom = " ╚════════════════════════════════════╝"_cp;
    static_assert(top.size() == 39 && side.size() == 39 && bottom.size() == 39);
    assert(title.size() == 39);

    if (colour_mode == own_colours) con.set_colour(14);
    for (std::string_view line : {top, side, title, side, bottom}) {
        con.print_text(line);
        con.end_line();
    }
    if (colour_mode == own_colours) con.set_colour(7);
}

}  // namespace console
