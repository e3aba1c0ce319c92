// "D": list the entries of a drive or directory that match a mask, on 80 columns.
#include "diskcmd.hpp"

namespace diskcmd {

void directory(DiskCmd& p) {
    Console& con = p.con;
    con.set_width(80);
    con.clear_screen();
    con.end_line();
    con.print_text("Disk Directory");  // row 2
    con.end_line();
    con.end_line();  // row 3 empty, the path on row 4 and the mask on row 5
    con.print_text("Drive/Path to use (default=current): ");
    p.dir_path = read_field(p, 40);
    if (p.dir_path == escape_marker) return;
    if (!p.dir_path.empty() && p.dir_path.back() != '\\' && p.dir_path.back() != ':')
        p.dir_path += '\\';
    con.print_text("Search mask (default=*.*): ");
    p.dir_mask = read_field(p, 40);
    if (p.dir_mask == escape_marker) return;
    if (!confirm_disk(p, "data")) return;
    con.clear_screen();
    con.end_line();  // the listing from row 2
    con.list_files(p.dir_path + p.dir_mask);
    con.end_line();
    con.print_text("Press any key to continue");
    con.end_line();
    con.wait_key();
    con.set_width(40);
}

}  // namespace diskcmd
