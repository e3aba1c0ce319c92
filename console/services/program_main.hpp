// The start and end of every program: answer the options, take the terminal, run, and
// when a DiskError reaches the top with no handler active, give the terminal back and
// report it.
#pragma once

#include "services/console.hpp"

namespace console {

// The release every program of the package reports with --version.
inline constexpr const char* package_version = "1.00";

// What a full-screen program tells of itself with --help: its own part; the drives,
// the terminal, the locale and the exit statuses are the same for all and added here.
struct ProgramAbout {
    const char* name;     // as it is called, in reports and in the usage line
    const char* summary;  // what the program is: a sentence or two, lines ended
    const char* keys;     // the keys of each of its screens, lines ended
};

// With no argument, runs `body` on the real terminal with C: at the current directory.
// `--help` and `--version` are answered on standard output without a terminal; any other
// argument gives a one-line usage on standard error. Returns the exit status: 0; 1 after
// an unhandled DiskError (reported on standard error: what failed and its number) or
// when the answer cannot be written; 2 for a usage error or when there is no usable
// terminal.
int run_program(const ProgramAbout& about, int argc, char** argv, void (*body)(Console&));

}  // namespace console
