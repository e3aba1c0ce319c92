// See systems_menu.hpp. The screen follows the disk-command menu: the same frame,
// items from column 7 on every other row, single keys folded the same way.
#include "systems_menu.hpp"

#include <array>
#include <string>
#include <string_view>

#include "look/banner.hpp"
#include "look/menu_items.hpp"
#include "look/titles.hpp"
#include "text/keys.hpp"

namespace stand_ins {
namespace {

using namespace console;

// Draws a small menu, waits for one of its keys and hands over to the program chosen, looping
// until the item with an empty program name is picked. A start that fails with a DiskError becomes
// a message, which the next drawing of the screen shows below the items.
struct MenuItem {
    std::string_view text;
    std::string_view key;      // folded
    std::string_view program;  // "" for the way out
};

constexpr int menu_column = 7;
constexpr int message_row = 18;
constexpr std::array<MenuItem, 3> menu_items = {{
    {" T  - Title screen", "t", "TARNWICK"},
    {" D  - Disk commands", "d", "VORMINEX"},
    {" X  - Exit to the host shell", "x", ""},
}};

void menu_screen(Console& con, const std::string& message) {
    con.set_width(40);
    con.set_colour(7, 0, 0);
    con.clear_screen();
    draw_banner(con, titles::systems_menu, own_colours);
    con.end_line();
    con.tab_to(menu_column);
    con.print_text(" Choose a program ");
    con.end_line();
    con.end_line();
    con.end_line();
    draw_menu_items(con, menu_items, menu_column);
    if (!message.empty()) {
        con.set_colour(14);
        // Centred; every message fits on the row.
        con.locate(message_row, 1 + (40 - static_cast<int>(message.size())) / 2);
        con.print_text(message);
        con.set_colour(7);
    }
}

// Keys that match no item are dropped without redrawing. The reference returned points into the
// constant table, so it stays valid after the return.
const MenuItem& next_item(Console& con) {
    for (;;) {
        const std::string key = fold_key(con.wait_key());
        for (const MenuItem& item : menu_items)
            if (key == item.key) return item;
    }
}

}  // namespace

void systems_menu(Console& con) {
    std::string message;
    for (;;) {
        menu_screen(con, message);
        const MenuItem& item = next_item(con);
        // Tested before the hand-over, so the empty name is never passed on as a program.
        if (item.program.empty()) return;
        try {
            con.hand_over(item.program);
        } catch (const DiskError& error) {
            message = "Cannot start " + std::string(item.program) + ".EXE: error " +
                      std::to_string(error.number());
            con.beep();
        }
    }
}

}  // namespace stand_ins
