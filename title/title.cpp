// Placeholder title program until the title screen lands.
#include "title.hpp"

namespace title {

std::string read_status_label(console::Console&) { return ""; }

void run(console::Console& con) {
    con.set_width(40);
    con.set_colour(14, 0, 0);
    con.clear_screen();
    con.wait_key();
    con.hand_over("MENU");
}

}  // namespace title
