// menu: the stand-in systems menu.
#include "services/program_main.hpp"
#include "systems_menu.hpp"

namespace {

// Gives the shared program runner the menu loop and this text about the program, and makes the
// runner's result the exit status of the process.
constexpr console::ProgramAbout about = {
    "menu",
    "The stand-in for the systems menu of the Tarnwick spreadsheet package, which\n"
    "starts its programs from C:.\n",
    "T the title program (TARNWICK.EXE), D the disk commands (VORMINEX.EXE),\n"
    "      X back to the shell.\n",
};

}  // namespace

int main(int argc, char** argv) {
    return console::run_program(about, argc, argv, stand_ins::systems_menu);
}
