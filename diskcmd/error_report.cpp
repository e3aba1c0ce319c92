// The plain-language report of a disk failure, then back to the menu. The message
// table is tested top to bottom; every number belongs to one row.
#include <array>

#include "diskcmd.hpp"

namespace diskcmd {
namespace {

struct ErrorMessage {
    std::array<int, 4> numbers;  // unused places hold 0, which is no error number
    std::string_view message;
};

const std::array<ErrorMessage, 8> error_messages = {{
    {{53}, "File not found."},
    {{64}, "Bad filename was used."},
    {{52, 75, 76}, "Bad drive or path."},
    {{25, 57, 24, 68}, "Invalid drive or not connected."},
    {{72}, "Disk is probably bad."},
    {{58}, "File already exists; not renamed."},
    {{71}, "No disk inserted, or drive door open."},
    {{70}, "Disk is write-protected."},
}};

}  // namespace

void disk_error_report(DiskCmd& p, const DiskError& error) {
    Console& con = p.con;
    con.show_cursor(false);
    con.clear_screen();
    con.end_line();
    bool known = false;
    for (const ErrorMessage& row : error_messages) {
        for (int n : row.numbers)
            known = known || (n != 0 && n == error.number());
        if (known) {
            con.print_text(row.message);
            break;
        }
    }
    if (!known) {
        con.print_text("Unexpected disk error #");
        con.print_number(error.number());
    }
    con.end_line();
    con.print_text("Press any key to continue");
    con.end_line();
    con.wait_key();
}

}  // namespace diskcmd
