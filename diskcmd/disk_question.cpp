// The diskette question every disk action waits on.
#include "diskcmd.hpp"
#include "text/keys.hpp"

namespace diskcmd {

bool confirm_disk(DiskCmd& p, std::string_view disk_word) {
    Console& con = p.con;
    con.set_colour(11);
    con.locate(9, 1);
    con.print_text("    Place ");
    con.print_text(disk_word);
    con.print_text(" disk in drive.");
    con.end_line();
    con.print_text("    Is disk drive ready (Y/N)? ");
    con.end_line();
    con.set_colour(7);
    for (;;) {
        std::string key;
        while (key.empty())
            key = con.poll_key();
        if (key == console::key_escape) key = "n";
        if (key == "y" || key == "Y") return true;
        if (key == "n" || key == "N") return false;
    }
}

}  // namespace diskcmd
