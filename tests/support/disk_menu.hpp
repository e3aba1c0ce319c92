// The disk-command program's menu as an end-to-end test sees it on the terminal.
#pragma once

#include "pty_session.hpp"

namespace testing_support {

// The menu is on the screen: its heading and its last item.
inline bool menu_shown(const PtySession& s) {
    return s.term().contains("Disk Command Menu") &&
           s.term().contains("Q  - Quit - Load systems menu");
}

// Waits for the menu, then until the program has read every key and drawn nothing more.
inline bool at_menu(PtySession& s) {
    return s.wait_for([&] { return menu_shown(s); }) && s.settle();
}

// Formats the diskette in drive A from the menu and answers no to another, back at the menu.
inline bool format_drive_a(PtySession& s) {
    s.send("fay");
    if (!s.wait_for_text("press ENTER when ready")) return false;
    s.send("\r");
    if (!s.wait_for_text("Format another (Y/N)?")) return false;
    s.send("n\r");
    return at_menu(s);
}

}  // namespace testing_support
