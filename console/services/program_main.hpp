// The start and end of every program: take the terminal, run, and when a DiskError
// reaches the top with no handler active, give the terminal back and report it.
#pragma once

#include "services/console.hpp"

namespace console {

// Runs `body` on the real terminal with C: at the current directory. Returns the exit
// status: 0, 1 after an unhandled DiskError (reported on standard error as `name`: what
// failed and its number), or 2 when there is no usable terminal.
int run_program(const char* name, void (*body)(Console&));

}  // namespace console
