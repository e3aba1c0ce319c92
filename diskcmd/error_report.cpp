// The plain-language report of a disk failure, then back to the menu.
#include <algorithm>
#include <array>

#include "diskcmd.hpp"
#include "text/wrapped.hpp"

namespace diskcmd {
namespace {

struct ErrorMessage {
    int number;
    std::string_view message;
};

// In the order the numbers are tested; each number has one row.
constexpr std::array<ErrorMessage, 13> error_messages = {{
    {53, "File not found."},
    {64, "Bad filename was used."},
    {52, "Bad drive or path."},
    {75, "Bad drive or path."},
    {76, "Bad drive or path."},
    {25, "Invalid drive or not connected."},
    {57, "Invalid drive or not connected."},
    {24, "Invalid drive or not connected."},
    {68, "Invalid drive or not connected."},
    {72, "Disk is probably bad."},
    {58, "File already exists; not renamed."},
    {71, "No disk inserted, or drive door open."},
    {70, "Disk is write-protected."},
}};

// Rows of `text` broken at blanks, so no word is split where one fits on a row; the
// cursor ends on the row after.
void print_wrapped(Console& con, std::string_view text) {
    const auto width = static_cast<std::size_t>(con.screen().width());
    const std::string rows = console::wrapped(text, width, console::Counted::cp437);
    for (std::string_view rest = rows; !rest.empty();) {
        const std::string_view row = rest.substr(0, rest.find('\n'));
        con.print_text(row);
        // A full row has moved the cursor on already.
        if (row.size() < width) con.end_line();
        rest.remove_prefix(std::min(rest.size(), row.size() + 1));
    }
}

}  // namespace

void disk_error_report(DiskCmd& program, const DiskError& error) {
    Console& con = program.con;
    con.show_cursor(false);
    con.clear_screen();
    con.end_line();
    const auto* row =
        std::find_if(error_messages.begin(), error_messages.end(),
                     [&](const ErrorMessage& m) { return m.number == error.number(); });
    if (row != error_messages.end()) {
        con.print_text(row->message);
    } else {
        con.print_text("Unexpected disk error #");
        con.print_number(error.number());
    }
    con.end_line();
    con.print_text("Press any key to continue");
    con.end_line();
    // What to do about it, where the disk layer knows (the package of a missing tool),
    // under the two rows every report has, after an empty one.
    if (!error.hint().empty()) {
        con.end_line();
        print_wrapped(con, error.hint());
    }
    con.wait_key();
}

}  // namespace diskcmd
