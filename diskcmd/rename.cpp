// "R": give a file a new name, after both names are checked and the diskette is in.
#include "diskcmd.hpp"
#include "look/banner.hpp"
#include "look/titles.hpp"

namespace diskcmd {

using namespace console;

// Collects two names in a loop that begins again on a cleared screen when either is empty or the
// answer is no, then shows both side by side, asks for the diskette and renames. Escape in either
// field, or a no at the diskette question, returns before any file is touched. Nothing here
// catches a DiskError: the loop in run does, and has it reported before the menu is drawn again.
void rename_file(DiskCmd& program) {
    Console& con = program.con;
    for (;;) {
        con.clear_screen();
        draw_banner(con, titles::rename_file, own_colours);
        con.locate(9, 1);
        con.print_text("  Old file name:");
        con.end_line();
        // Back up from the row end_line moved to. The prompt fills columns 1 to 16, so one blank
        // precedes the field.
        con.locate(9, 18);
        program.old_name = read_field(program, 20);
        if (program.old_name == escape_marker) return;
        if (program.old_name.empty()) continue;
        con.locate(12, 1);
        con.print_text("  New file name:");
        con.end_line();
        con.locate(12, 18);
        program.new_name = read_field(program, 20);
        if (program.new_name == escape_marker) return;
        // The old name is asked for again too, as the whole loop restarts.
        if (program.new_name.empty()) continue;
        con.end_line();
        con.end_line();
        con.end_line();  // the field ended row 12: rows 13 to 15 empty, the question on 16
        con.print_text("   Is this correct (Y/N)? ");
        con.end_line();
        if (answer_yes_no(program, Question::name_correct)) break;
    }
    con.clear_screen();
    draw_banner(con, titles::rename_file, own_colours);
    con.locate(13, 1);
    con.print_text("  Old name            New name");
    con.end_line();
    con.print_text("  ----------------------------");
    con.end_line();
    con.tab_to(3);
    con.print_text(program.old_name);
    // Under "New name" in the heading. An old name of the full 20 characters fills columns 3 to
    // 22, so it ends just before this one.
    con.tab_to(23);
    con.print_text(program.new_name);
    con.end_line();
    if (!confirm_disk(program, "data")) return;
    con.rename_file(program.old_name, program.new_name);
}

}  // namespace diskcmd
