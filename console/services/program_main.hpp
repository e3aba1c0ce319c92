// The start and end of every full-screen program: answer the options, check the drives,
// take the terminal, run, and when a DiskError reaches the top with no handler active,
// give the terminal back and report it.
#pragma once

#include "services/console.hpp"
#include "services/program_options.hpp"

namespace console {

// What a full-screen program tells of itself with --help: its own part; the usage, the
// drives and the pointer to the manual are the same for all and added here.
struct ProgramAbout {
    const char* name;     // as it is called, in reports and in the usage line
    const char* summary;  // what the program is: a sentence or two, lines ended
    const char* keys;     // the keys of its first screen, lines ended, under "Keys: "
};

// The help of the program `about` describes, at most 79 columns wide.
std::string help_of(const ProgramAbout& about);

// Without arguments, or with drive options, checks the drives and runs `body` on the
// real terminal with C: at the current directory; a drive option is passed on to the
// programs this one starts as its variable. `--help`, `-h`, `--version` and `--drives`
// are answered on standard output without a terminal; anything else is named on
// standard error with the usage. Returns the exit status: 0; 1 after an unhandled
// DiskError (reported on standard error: what failed and its number) or when the answer
// cannot be written; 2 for a usage error, a drive folder that does not exist, or when
// there is no usable terminal.
int run_program(const ProgramAbout& about, int argc, char** argv, void (*body)(Console&));

}  // namespace console
