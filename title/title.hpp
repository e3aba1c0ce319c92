// The title program: the title screen, and the status label read from "status.dat".
#pragma once

#include <string>
#include <string_view>

#include "services/console.hpp"
#include "services/program_main.hpp"

namespace title {

// Shown twice: after "Version " on row 9 and after "v" on row 25.
inline constexpr std::string_view version = "1.00";

// Reads "status.dat" on channel 1: "" or "Ed " and the ninth item. Every failure
// leaves it empty and shows nothing.
std::string read_status_label(console::Console& con);

// The whole program: status label, title screen, one key, hand-over to "MENU".
void run(console::Console& con);

// What --help says of the program; the program and its installed command share it.
extern const console::ProgramAbout about;

}  // namespace title
