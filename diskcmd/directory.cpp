// "D": list the entries of a drive or directory that match a mask, on 80 columns.
#include "diskcmd.hpp"

namespace diskcmd {

void directory(DiskCmd& program) {
    Console& con = program.con;
    con.set_width(80);
    con.clear_screen();
    con.end_line();
    con.print_text("Disk Directory");  // row 2
    con.end_line();
    con.end_line();  // row 3 empty, the path on row 4 and the mask on row 5
    con.print_text("Drive/Path to use (default=current): ");
    program.dir_path = read_field(program, 40);
    if (program.dir_path == escape_marker) return;
    if (!program.dir_path.empty() && program.dir_path.back() != '\\' &&
        program.dir_path.back() != ':')
        program.dir_path += '\\';
    con.print_text("Search mask (default=*.*): ");
    program.dir_mask = read_field(program, 40);
    if (program.dir_mask == escape_marker) return;
    if (!confirm_disk(program, "data")) return;
    con.clear_screen();
    con.end_line();  // the listing from row 2
    con.list_files(program.dir_path + program.dir_mask);
    con.end_line();
    con.print_text("Press any key to continue");
    con.end_line();
    con.wait_key();
    con.set_width(40);
}

}  // namespace diskcmd
