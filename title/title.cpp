// The title screen: logo, version, rights notice and frame, an optional status row,
// one key, then the hand-over to the systems menu.
#include <cstddef>

#include "logo.hpp"
#include "look/banner.hpp"
#include "look/titles.hpp"
#include "title.hpp"

namespace title {

namespace {

using namespace console;

// Row 25 is written without ending a row, so the screen never scrolls.
void status_row(Console& con, std::string_view label) {
    con.set_colour(7);
    con.locate(25, 2);
    con.print_text("v");
    con.print_text(version);
    con.locate(25, 20);
    con.print_text("TS");
    // The label always ends in column 39; one too long to fit keeps its end, which is
    // where an edition or number sits.
    if (label.size() > 39) label.remove_prefix(label.size() - 39);
    con.locate(25, 40 - static_cast<int>(label.size()));
    con.print_text(label);
}

}  // namespace

void run(Console& con) {
    const std::string status_label = read_status_label(con);

    con.set_width(40);
    con.set_colour(14, 0, 0);
    con.clear_screen();
    con.end_line();
    con.end_line();
    for (std::string_view row : logo) {
        con.print_text(row);
        con.end_line();
    }
    con.end_line();
    con.tab_to(15);
    con.print_text("Version ");
    con.print_text(version);
    con.end_line();

    con.set_colour(11);
    for (const NoticeLine& line : notice) {
        if (line.column > 1) con.tab_to(line.column);
        con.print_text(line.text);
        con.end_line();
    }

    con.set_colour(3);
    con.end_line();
    draw_banner(con, titles::title_screen, current_colours);
    con.end_line();
    con.tab_to(8);
    con.print_text("Press any key to continue.");
    con.end_line();

    if (!status_label.empty()) status_row(con, status_label);

    con.wait_key();
    con.hand_over("MENU");
}

}  // namespace title
