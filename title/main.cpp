// tarnwick: the title program.
#include "services/program_main.hpp"
#include "title.hpp"

namespace {

constexpr console::ProgramAbout about = {
    "tarnwick",
    "tarnwick - the title program of the Tarnwick spreadsheet package. It shows the\n"
    "title screen, with a status row when status.dat in the current directory has a\n"
    "ninth item, and on any key starts the systems menu (MENU.EXE beside it).\n",
    "  Title screen      any key: the systems menu\n",
};

}  // namespace

int main(int argc, char** argv) {
    return console::run_program(about, argc, argv, title::run);
}
