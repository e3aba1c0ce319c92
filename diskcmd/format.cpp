// "F": format the diskette in drive A or B through the host's format command.
#include "diskcmd.hpp"
#include "look/banner.hpp"
#include "text/cp437.hpp"
#include "text/keys.hpp"

namespace diskcmd {

using namespace console;  // for the _cp literal

namespace {

bool is_letter(const std::string& key) {
    const char c = key[0];
    return key.size() == 1 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

}  // namespace

void format_disk(DiskCmd& p) {
    Console& con = p.con;
    for (;;) {
        con.clear_screen();
        draw_banner(con, " ║           Format a disk            ║"_cp, own_colours);
        con.end_line();
        con.print_text("Drive letter <ENTER = A>: ");
        con.show_cursor(true);
        do {
            p.drive_key = con.wait_key();
            if (p.drive_key == key_enter) p.drive_key.assign(1, 'A');
            if (p.drive_key == key_escape) {
                con.show_cursor(false);
                return;
            }
            if (!is_letter(p.drive_key)) con.beep();
        } while (!is_letter(p.drive_key));
        con.show_cursor(false);
        const bool a_or_b =
            p.drive_key == "A" || p.drive_key == "B" || p.drive_key == "a" || p.drive_key == "b";
        if (a_or_b) break;
        con.end_line();
        con.print_text("You can only format drives A and B.");
        con.end_line();
        con.end_line();
        con.print_text("Press a key to continue.");
        con.end_line();
        con.wait_key();
    }
    if (!confirm_disk(p, "DOS master")) return;
    con.set_width(80);
    con.end_line();
    con.end_line();
    con.run_shell("format " + p.drive_key + ":");
    con.set_width(40);
}

}  // namespace diskcmd
