// vorminex: the disk-command program.
#include "diskcmd.hpp"
#include "services/program_main.hpp"

namespace {

constexpr console::ProgramAbout about = {
    "vorminex",
    "vorminex - the disk commands of the Tarnwick spreadsheet package: format a\n"
    "diskette in drive A or B, erase or rename a file, list a directory, and quit to\n"
    "the systems menu (MENU.EXE beside it).\n",
    "  Menu              F format, E erase, R rename, D directory, Q quit (either case)\n"
    "  Format            A or B picks the drive (Enter: A), Esc: back to the menu; then\n"
    "                    the format command's own lines: Enter formats, any other line\n"
    "                    cancels\n"
    "  Erase, Rename     type a name, Backspace mends it, Enter takes it, Esc: back to\n"
    "                    the menu; then Y or N: is this correct?\n"
    "  Directory         a drive or path, then a search mask (Enter: all), Esc: back to\n"
    "                    the menu; after the listing, any key\n"
    "  Disk question     Y goes on; N or Esc: back to the menu\n"
    "  Quit              Y loads the systems menu, N: back to the menu\n"
    "  A disk message    any key: back to the menu\n",
};

}  // namespace

int main(int argc, char** argv) {
    return console::run_program(about, argc, argv, diskcmd::run);
}
