// The diskette question every disk action waits on.
#include "diskcmd.hpp"

namespace diskcmd {

bool confirm_disk(DiskCmd& program, std::string_view disk_word) {
    Console& con = program.con;
    con.set_colour(11);
    con.locate(9, 1);
    con.print_text("    Place ");
    con.print_text(disk_word);
    con.print_text(" disk in drive.");
    con.end_line();
    con.print_text("    Is disk drive ready (Y/N)? ");
    con.end_line();
    con.set_colour(7);
    return answer_yes_no(program, Question::disk_ready);
}

}  // namespace diskcmd
