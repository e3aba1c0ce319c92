// "E": delete one file named by the user, after a check of the name and the diskette.
#include "diskcmd.hpp"
#include "look/banner.hpp"
#include "look/titles.hpp"

namespace diskcmd {

using namespace console;

void erase_file(DiskCmd& program) {
    Console& con = program.con;
    for (;;) {
        con.clear_screen();
        draw_banner(con, titles::erase_file, own_colours);
        con.end_line();
        con.end_line();  // rows 6 and 7 empty, the field on row 8
        con.print_text("  File name: ");
        program.erase_name = read_field(program, 25);
        if (program.erase_name == escape_marker) return;
        if (program.erase_name.empty()) continue;
        con.print_text("   Is this correct? (y or n) ");  // row 9: the field ended row 8
        con.end_line();
        if (answer_yes_no(program, Question::name_correct)) break;
    }
    con.clear_screen();
    draw_banner(con, titles::erase_file, own_colours);
    con.locate(14, 1);
    con.print_text("  Erase file: ");
    con.print_text(program.erase_name);
    con.end_line();
    if (!confirm_disk(program, "data")) return;
    con.delete_file(program.erase_name);
}

}  // namespace diskcmd
