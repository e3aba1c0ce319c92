// The package directory of the installed commands: where it is, and making or mending it
// (the program links, the two diskettes) without touching anything the user put there.
// start_in_package_dir.cpp goes into it before the program starts.
#pragma once

#include <string>
#include <vector>

#include "sys/fd.hpp"

namespace commands {

// $XDG_DATA_HOME/tarnwick, or ~/.local/share/tarnwick when XDG_DATA_HOME is unset, empty
// or relative. "" with `why` set when there is no home directory to be found.
std::string package_dir_path(std::string& why);

// Where drive `letter`'s diskette lives in the package directory `dir`.
std::string diskette_path(const std::string& dir, char letter);

struct PackageSetup {
    std::string dir;              // the package directory
    std::string programs;         // absolute folder of the installed programs
    std::vector<char> diskettes;  // drives whose diskette the package directory keeps
};

// Makes the package directory (and its parents) as needed; links tarnwick.exe,
// vorminex.exe and menu.exe to the installed programs, renewing a link that is dangling
// or leads into another install of the package; makes each named drive's diskette, with
// its `.diskette` marker, when it is missing; a directory it makes gets a sample
// status.dat too. Any other entry is left alone. Returns the
// directory open, to go into. Invalid, with `why`, when the directory cannot be made or
// written, or when it, or the folder it is in, is another's or writable by others:
// nothing is made in it then.
console::UniqueFd prepare_package_dir(const PackageSetup& setup, std::string& why);

// Whether a start could make or use the package directory `dir`, found without making
// anything: the checks prepare_package_dir makes, and the right to make what is missing.
// False, with `why` as that start would say it, otherwise.
bool package_dir_usable(const std::string& dir, std::string& why);

}  // namespace commands
