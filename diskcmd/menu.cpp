// Start-up, the main menu screen, its key loop and the dispatch. The menu table is
// data: the same rows draw the screen and pick the command.
#include <array>

#include "diskcmd.hpp"
#include "look/banner.hpp"
#include "look/menu_items.hpp"
#include "look/titles.hpp"
#include "text/keys.hpp"

namespace diskcmd {
namespace {

using namespace console;

struct MenuItem {
    std::string_view text;
    std::string_view key;  // folded
    void (*command)(DiskCmd&);
};

constexpr int menu_column = 7;
const std::array<MenuItem, 5> menu_items = {{
    {" F  - Format a disk", "f", format_disk},
    {" E  - Erase a file", "e", erase_file},
    {" R  - Rename a file", "r", rename_file},
    {" D  - Directory", "d", directory},
    {" Q  - Quit - Load systems menu", "q", quit},
}};

void menu_screen(DiskCmd& program) {
    Console& con = program.con;
    con.set_width(40);
    con.clear_screen();
    draw_banner(con, titles::disk_menu, own_colours);
    con.end_line();  // row 6 empty; the heading on row 7, row 8 tabbed to and left empty
    con.tab_to(menu_column);
    con.print_text(" Disk Command Menu ");
    con.end_line();
    con.tab_to(menu_column);
    con.end_line();
    con.end_line();  // row 9 empty; the items from row 10, each with an empty row below
    draw_menu_items(con, menu_items, menu_column);
}

const MenuItem& next_command(DiskCmd& program) {
    for (;;) {
        const std::string menu_key = fold_key(next_polled_key(program.con));
        for (const MenuItem& item : menu_items)
            if (menu_key == item.key) return item;
    }
}

}  // namespace

void run(Console& con) {
    DiskCmd program{con};
    program.active_handler = Handler::disk_error_report;
    con.set_width(40);
    con.set_colour(7, 0);
    for (;;) {
        try {
            menu_screen(program);
            next_command(program).command(program);
        } catch (const DiskError& error) {
            if (program.active_handler == Handler::load_check)
                load_check(program, error);
            else
                disk_error_report(program, error);
        }
    }
}

}  // namespace diskcmd
