// The command line of every program of the package, and what is answered without a
// terminal: --help, --version and --drives, on standard output, and a wrong argument
// named on standard error. The programs, the stand-ins and the installed commands all
// answer through these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "disk/drives.hpp"

namespace console {

// The release every program of the package reports with --version.
inline constexpr const char* package_version = "1.00";

enum class ProgramAction {
    run,      // take the terminal and run
    help,     // --help or -h, alone
    version,  // --version, alone
    drives,   // --drives, with any drive options: print the drive table
    wrong,    // anything else: a usage error
};

struct ProgramOptions {
    ProgramAction action = ProgramAction::run;
    DriveOptions drives;  // --drive-a PATH, --drive-b PATH (or --drive-a=PATH)
    std::string wrong;    // for ProgramAction::wrong, what is wrong, already printable
};

ProgramOptions parse_program_options(int argc, char** argv);

// The usage lines of a program that takes these options, each ended.
std::string usage_of(const char* name);

// What --version says: "tarnwick 1.00".
std::string version_line(const char* name);

// Writes the answer `text` to standard output: 0, or 1 with a message on standard error
// when it cannot be written all (a full disk, a closed output).
int write_answer(const char* name, std::string_view text);

// For a program with arguments of its own: the status of answering a lone --help, -h
// (`help`) or --version, or nothing when the arguments are not one of those.
std::optional<int> answer_help_or_version(const char* name, const char* help, int argc,
                                          char** argv);

// Names what is wrong on standard error ("tarnwick: unknown option '--bogus'") with the
// usage lines; returns 2.
int report_usage_error(const char* name, const ProgramOptions& options);

// What the next start of an installed command does with its package directory, drive
// C:: it makes the directory and the diskettes not there yet, unless it fails.
struct PackageStart {
    std::vector<std::pair<char, std::string>> diskettes;  // A or B, and the path made for it
    std::string fails;  // why the start fails at C:; "" when it can make and use it
};

// What --drives prints: a line for each drive given, its letter, kind and path, what
// named it, and what the start does where it is not there or cannot be used (a path
// that names no drive included). `package`, for the installed commands, says what their
// next start makes and whether it fails. Paths are made printable.
std::string describe_drives(const DriveTable& drives, const PackageStart* package = nullptr);

// Before any screen: reports on standard error each drive whose path is not there or
// names no drive. False when one of them is a folder, which the program must not start
// with; a missing image is only reported, since format makes it.
bool check_drives(const char* name, const DriveTable& drives);

}  // namespace console
