// The bench's measures, each adding its rows (and tables of detail) to the bench's
// tables; one that cannot be taken says why in a row of its own. main.cpp runs them in
// this order.
#pragma once

#include "bench.hpp"

namespace figures {

// Bytes of the first menu frame and of an echoed key, the time from a key to its echo
// (frames.cpp).
void frames_and_keys(Bench& bench);
// Bytes of every screen change of a walk through the five commands, on every terminal
// family, beside ncurses showing the same screens (walk.cpp).
void walk(Bench& bench);
// Start to the first full frame, of the programs and of the installed commands
// (startup.cpp).
void startup(Bench& bench);
// Wake-ups while waiting for a key (idle.cpp).
void idle(Bench& bench);
// Keys into a terminal that reads 1000 bytes a second (slow_link.cpp).
void slow_link(Bench& bench);
// Erase and rename inside a diskette image, and its format (diskette.cpp).
void diskette(Bench& bench);
void format(Bench& bench);
// Listings of large directories (listing.cpp).
void listing(Bench& bench);

}  // namespace figures
