// The stand-in systems menu: the package's own menu program is not part of the system,
// so this small one lets a user reach the title and disk-command programs and leave.
#pragma once

#include "services/console.hpp"

namespace stand_ins {

// Shows the menu until X is pressed; T and D hand over to the title and disk-command
// programs. A program that cannot be started is reported on the menu screen, which
// stays, so the user is never trapped.
void systems_menu(console::Console& con);

}  // namespace stand_ins
