// What the disk-command program says of itself.
#include "diskcmd.hpp"

namespace diskcmd {

// Adjacent literals join, so these seven make three strings; a comma lost between two strings
// would merge them silently. The last two carry their own line breaks.
const console::ProgramAbout about = {
    "vorminex",
    "The disk commands of the Tarnwick spreadsheet package: format a diskette,\n"
    "erase or rename a file, list a directory, quit to the systems menu.\n",
    "F format, E erase, R rename, D directory, Q quit (either case);\n"
    "      Esc in a field, at the drive prompt or at the disk question of\n"
    "      format, erase, rename and directory, and N at any diskette question,\n"
    "      return to this menu.\n",
};

}  // namespace diskcmd
