// The title program: the title screen, and the status label read from "status.dat".
#pragma once

#include <string>

#include "console.hpp"

namespace title {

// The program-wide variables: the version shown twice, and the label of the status row.
extern std::string version;
extern std::string status_label;

// Reads "status.dat" on channel 1: "" or "Ed " and the ninth item. Every failure
// leaves it empty and shows nothing.
std::string read_status_label(console::Console& con);

// The whole program: status label, title screen, one key, hand-over to "MENU".
void run(console::Console& con);

}  // namespace title
