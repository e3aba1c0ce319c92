// What the title program says of itself.
#include "title.hpp"

namespace title {

const console::ProgramAbout about = {
    "tarnwick",
    "The title program of the Tarnwick spreadsheet package: the title screen, with a\n"
    "status row when status.dat in C: has a ninth item, then the systems menu.\n",
    "any key goes on to the systems menu (T title, D disk commands, X shell).\n",
};

}  // namespace title
