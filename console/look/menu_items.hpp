// The items of a menu as the package draws them: each on its own row from one column,
// each followed by an empty row. The disk-command menu and the systems menu share it.
#pragma once

#include "services/console.hpp"

namespace console {

// Draws `items` (anything with a `text` member) from the cursor's row on; the cursor is
// in column 1 and ends in column 1 of the row below the last item's empty row.
template <class Items>
void draw_menu_items(Console& con, const Items& items, int column) {
    for (const auto& item : items) {
        con.tab_to(column);
        con.print_text(item.text);
        con.end_line();
        con.end_line();
    }
}

}  // namespace console
