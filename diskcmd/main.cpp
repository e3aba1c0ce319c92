// vorminex: the disk-command program.
#include "diskcmd.hpp"
#include "services/program_main.hpp"

namespace {

constexpr console::ProgramAbout about = {
    "vorminex",
    "The disk commands of the Tarnwick spreadsheet package: format a diskette,\n"
    "erase or rename a file, list a directory, quit to the systems menu.\n",
    "F format, E erase, R rename, D directory, Q quit (either case);\n"
    "      Esc in a field or at the drive prompt, and N at a diskette question,\n"
    "      return to this menu.\n",
};

}  // namespace

int main(int argc, char** argv) {
    return console::run_program(about, argc, argv, diskcmd::run);
}
