// The one-line text field: echo, Backspace, a length limit and a character filter.
// The tests run in a fixed order and the first that applies decides.
#include "diskcmd.hpp"
#include "text/keys.hpp"

namespace diskcmd {

std::string read_field(DiskCmd& program, int max_length) {
    Console& con = program.con;
    std::string field_text;
    con.show_cursor(true);
    for (;;) {
        const std::string key = next_polled_key(con);
        const auto code = static_cast<unsigned char>(key[0]);
        if (key == console::key_escape) field_text = escape_marker;
        if (key == console::key_escape || key == console::key_enter) {
            con.print_text(" ");
            con.end_line();
            con.show_cursor(false);
            return field_text;
        }
        if (key == console::key_backspace && !field_text.empty()) {
            con.locate_column(con.cursor_column() - 1);
            con.print_text(" ");
            con.locate_column(con.cursor_column() - 1);
            field_text.pop_back();
            continue;
        }
        if (static_cast<int>(field_text.size()) == max_length) continue;
        // A double quote would end a name early wherever names are quoted. Bytes 128 to
        // 159 are control codes to the 8-bit character sets of other machines and
        // printers, and 160 is their no-break space, shown as a blank: a name holding
        // them could not be read back or typed again.
        if (code == '"' || code < 32 || (code >= 128 && code <= 160)) continue;
        field_text += key;
        con.print_text(key);
    }
}

}  // namespace diskcmd
