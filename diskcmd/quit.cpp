// "Q": back to the systems menu, once the program diskette is in the drive and the
// menu program is found on it.
#include "diskcmd.hpp"
#include "look/banner.hpp"
#include "look/titles.hpp"

namespace diskcmd {

using namespace console;

namespace {
// Blank rows above the loading banner; invisible on black, they only take up rows.
constexpr int loading_rows[] = {21, 39, 35, 39, 25};
}  // namespace

void quit(DiskCmd& program) {
    Console& con = program.con;
    con.clear_screen();
    con.print_text("    Load - Menu");
    con.end_line();
    con.set_colour(11);
    con.print_text("    Place program disk in drive.");
    con.end_line();
    con.print_text("    Is disk drive ready (Y/N)? ");
    con.end_line();
    con.set_colour(7);
    // Not the disk question: it stands on rows 2 and 3 under its own heading and offers no
    // way out by Escape, for the way out of this program is what was asked for.
    if (!answer_yes_no(program, Question::menu_disk)) return;

    program.active_handler = Handler::load_check;
    // Opening menu.exe is the whole check: a diskette without the menu program raises here,
    // before the loading screen promises anything.
    con.open_input(2, "menu.exe");
    con.close_file(2);

    con.clear_screen();
    con.end_line();
    // Rows 2 to 6, then " loading... " on row 7, an empty row 8, the banner on 9 to 13.
    for (int blanks : loading_rows) {
        con.print_text(std::string(static_cast<std::size_t>(blanks), ' '));
        con.end_line();
    }
    con.tab_to(14);
    con.print_text(" loading... ");
    con.end_line();
    con.end_line();
    draw_banner(con, titles::systems_menu, own_colours);
    // Nothing the menu program opens should find a channel of ours still in use.
    con.close_all_files();
    con.hand_over("menu");
}

void load_check(DiskCmd& program, const DiskError& error) {
    Console& con = program.con;
    con.print_text("Disk error #");
    con.print_number(error.number());
    con.end_line();
    con.end_line();
    con.print_text("Press any key to continue");
    con.end_line();
    con.wait_key();
    program.active_handler = Handler::disk_error_report;
}

}  // namespace diskcmd
