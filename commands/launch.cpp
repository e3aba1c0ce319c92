// The installed commands `tarnwick` and `vorminex` (COMMAND_PROGRAM names which): make or
// mend the user's package directory, map drives A and B to its diskettes unless the user
// mapped them, and start the installed program there. Any argument goes straight to the
// program, which answers it, and nothing is made.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "package_dir.hpp"
#include "sys/host_paths.hpp"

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
    std::fprintf(stderr, "%s: %s\n", program_name, why.c_str());
    return 1;
}

bool mapped(char letter) {
    const std::string variable = std::string("TARNWICK_DRIVE_") + letter;
    const char* value = std::getenv(variable.c_str());
    return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char** argv) {
    const std::string programs = programs_dir();
    const std::string program = programs + "/" + program_name;
    if (::access(program.c_str(), X_OK) != 0)
        return fail("cannot start " + program + ": " + std::strerror(errno));
    if (argc > 1) {
        ::execv(program.c_str(), argv);
        return fail("cannot start " + program + ": " + std::strerror(errno));
    }

    std::string why;
    commands::PackageSetup setup;
    setup.dir = commands::package_dir_path(why);
    if (setup.dir.empty()) return fail(why);
    setup.programs = programs;
    for (char letter : {'A', 'B'})
        if (!mapped(letter)) setup.diskettes.push_back(letter);
    if (!commands::prepare_package_dir(setup, why)) return fail(why);
    for (char letter : setup.diskettes) {
        const std::string variable = std::string("TARNWICK_DRIVE_") + letter;
        ::setenv(variable.c_str(), commands::diskette_path(setup.dir, letter).c_str(), 1);
    }
    if (::chdir(setup.dir.c_str()) != 0)
        return fail("cannot enter " + setup.dir + ": " + std::strerror(errno));
    char* const args[] = {argv[0], nullptr};
    ::execv(program.c_str(), args);
    return fail("cannot start " + program + ": " + std::strerror(errno));
}
