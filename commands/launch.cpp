// The installed commands `tarnwick` and `vorminex` (COMMAND_PROGRAM names which): make or
// mend the user's package directory, refuse one that is not the user's own, and start the
// installed program in it, with the arguments given. The drives the program finds there
// are its diskette-a and diskette-b, which are made unless an option or a variable maps
// the drive elsewhere. --help, --version, --drives and a wrong argument make nothing.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "package_dir.hpp"
#include "services/program_options.hpp"
#include "sys/host_paths.hpp"
#include "text/printable.hpp"

namespace {

constexpr const char* program_name = COMMAND_PROGRAM;

// The installed programs, found from this command's own resolved location so that an
// installed tree can be moved as a whole.
std::string programs_dir() {
    const std::string dir = console::program_directory();
    if (dir.empty()) return "";
    const std::string programs = dir + "/" + PROGRAMS_FROM_COMMANDS;
    char* resolved = ::realpath(programs.c_str(), nullptr);
    if (resolved == nullptr) return programs;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program_name, console::printable(why).c_str());
    return 1;
}

// Drive `letter` is mapped by an option or a variable that is set and not empty.
bool mapped(char letter, const console::DriveOptions& options) {
    if (!(letter == 'A' ? options.a : options.b).empty()) return true;
    const std::string variable = std::string("TARNWICK_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
    const console::ProgramOptions options = console::parse_program_options(argc, argv);
    const std::string programs = programs_dir();
    const std::string program = programs + "/" + program_name;
    if (::access(program.c_str(), X_OK) != 0)
        return fail("cannot start " + program + ": " + std::strerror(errno));

    std::string why;
    commands::PackageSetup setup;
    if (options.action == console::ProgramAction::run ||
        options.action == console::ProgramAction::drives) {
        setup.dir = commands::package_dir_path(why);
        if (setup.dir.empty()) return fail(why);
    }
    if (options.action == console::ProgramAction::drives) {
        // A diskette not there yet, before the first start or after the user removed it,
        // is still the drive the next start makes and runs with.
        std::string said;
        for (char letter : {'A', 'B'}) {
            const std::string diskette = commands::diskette_path(setup.dir, letter);
            struct stat st {};
            if (mapped(letter, options.drives) || ::lstat(diskette.c_str(), &st) == 0) continue;
            said += std::string(1, letter) +
                    ": folder, does not exist (the next start makes it): " +
                    console::printable(diskette) + " (diskette-" + static_cast<char>(letter + 32) +
                    ")\n";
        }
        return console::answer(
            program_name, said + console::describe_drives(console::DriveTable::from_environment(
                                     setup.dir, options.drives)));
    }
    if (options.action == console::ProgramAction::run) {
        setup.programs = programs;
        for (char letter : {'A', 'B'})
            if (!mapped(letter, options.drives)) setup.diskettes.push_back(letter);
        if (!commands::prepare_package_dir(setup, why)) return fail(why);
        if (!commands::enter_package_dir(setup.dir, why)) return fail(why);
    }
    ::execv(program.c_str(), argv);
    return fail("cannot start " + program + ": " + std::strerror(errno));
}
