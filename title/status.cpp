// The status label: the ninth item of "status.dat", read once before the title screen.
#include "title.hpp"

namespace title {

std::string read_status_label(console::Console& con) {
    std::string status_label;
    // The status-read handler: whatever fails, the label stays empty and nothing shows.
    try {
        // Missing, as on a fresh diskette, it is no failure to handle.
        if (!con.open_input_if_there(1, "status.dat")) return status_label;
        std::string item;
        for (int i = 1; i <= 9; ++i)
            item = con.read_item(1);
        con.close_file(1);
        status_label = item.empty() ? item : "Ed " + item;
    } catch (const console::DiskError&) {
        // A read that failed part way leaves the channel open; the menu program we hand
        // over to must not inherit it.
        con.close_file(1);
    }
    // From here on no handler is active: a later failure ends the program.
    return status_label;
}

}  // namespace title
