// "F": format the diskette in drive A or B through the host's format command.
#include "diskcmd.hpp"
#include "look/banner.hpp"
#include "look/titles.hpp"
#include "text/keys.hpp"

namespace diskcmd {

using namespace console;

namespace {

bool is_letter(const std::string& key) {
    const char c = key[0];
    return key.size() == 1 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

}  // namespace

void format_disk(DiskCmd& program) {
    Console& con = program.con;
    // As typed ("a", "A", "b" or "B"; "A" for Enter): the command line keeps its case.
    std::string drive_key;
    for (;;) {
        con.clear_screen();
        draw_banner(con, titles::format_disk, own_colours);
        con.end_line();  // row 6 empty, the prompt on row 7
        con.print_text("Drive letter <ENTER = A>: ");
        con.show_cursor(true);
        do {
            drive_key = con.wait_key();
            if (drive_key == key_enter) drive_key.assign(1, 'A');
            if (drive_key == key_escape) {
                con.show_cursor(false);
                return;
            }
            if (!is_letter(drive_key)) con.beep();
        } while (!is_letter(drive_key));
        con.show_cursor(false);
        const bool a_or_b =
            drive_key == "A" || drive_key == "B" || drive_key == "a" || drive_key == "b";
        if (a_or_b) break;
        con.end_line();
        con.print_text("You can only format drives A and B.");  // row 8
        con.end_line();
        con.end_line();  // row 9 empty, the next line on row 10
        con.print_text("Press a key to continue.");
        con.end_line();
        con.wait_key();
    }
    if (!confirm_disk(program, "DOS master")) return;
    con.set_width(80);
    con.end_line();
    con.end_line();  // the dialogue from row 3
    con.run_shell("format " + drive_key + ":");
    con.set_width(40);
}

}  // namespace diskcmd
