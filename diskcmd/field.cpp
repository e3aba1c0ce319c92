// The one-line text field: echo, Backspace, a length limit and a character filter.
// The tests run in a fixed order and the first that applies decides.
#include "diskcmd.hpp"
#include "text/keys.hpp"

namespace diskcmd {

std::string read_field(DiskCmd& p, int max_length) {
    Console& con = p.con;
    std::string field_text;
    con.show_cursor(true);
    for (;;) {
        std::string key;
        while (key.empty())
            key = con.poll_key();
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
        if (code == '"' || code < 32 || (code >= 128 && code <= 160)) continue;
        field_text += key;
        con.print_text(key);
    }
}

}  // namespace diskcmd
