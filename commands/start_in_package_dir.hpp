// The installed commands `tarnwick` and `vorminex` are the programs themselves, with
// this step first: make or mend the user's package directory, refuse one that is not
// the user's own, and go into it, before the program takes the terminal. The drives the
// program finds there are its diskette-a and diskette-b, made unless an option or a
// variable maps the drive elsewhere. --help, --version, --drives and a wrong argument
// make nothing.
#pragma once

#include <optional>

namespace commands {

// For the command `program`, run from its installed place: nullopt when the program
// is to go on (in the package directory, for a start), else the exit status of a
// command already answered (--drives) or refused (said on standard error).
std::optional<int> start_in_package_dir(const char* program, int argc, char** argv);

}  // namespace commands
