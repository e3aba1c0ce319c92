// tarnwick: the title program.
#include "services/program_main.hpp"
#include "title.hpp"

namespace {

constexpr console::ProgramAbout about = {
    "tarnwick",
    "The title program of the Tarnwick spreadsheet package: the title screen, with a\n"
    "status row when status.dat in C: has a ninth item, then the systems menu.\n",
    "any key goes on to the systems menu (T title, D disk commands, X shell).\n",
};

}  // namespace

int main(int argc, char** argv) {
    return console::run_program(about, argc, argv, title::run);
}
