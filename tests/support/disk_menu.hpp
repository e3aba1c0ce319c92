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

}  // namespace testing_support
