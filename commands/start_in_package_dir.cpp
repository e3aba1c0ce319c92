// See start_in_package_dir.hpp.
#include "start_in_package_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "package_dir.hpp"
#include "services/program_options.hpp"
#include "sys/host_paths.hpp"
#include "text/printable.hpp"

namespace commands {
namespace {

int fail(const char* program, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program, console::printable(why).c_str());
    return 1;
}

}  // namespace

std::optional<int> start_in_package_dir(const char* program, int argc, char** argv) {
    const console::ProgramOptions options = console::parse_program_options(argc, argv);
    if (options.action != console::ProgramAction::run &&
        options.action != console::ProgramAction::drives)
        return std::nullopt;

    // The command lives beside the installed programs the package directory links to,
    // so an installed tree can be moved as a whole.
    const std::string programs = console::program_directory();
    const std::string installed = programs + "/" + program;
    if (programs.empty() || ::access(installed.c_str(), X_OK) != 0)
        return fail(program, "cannot find the installed " + installed + ": " +
                                 std::strerror(errno ? errno : ENOENT));

    std::string why;
    PackageSetup setup;
    setup.dir = package_dir_path(why);
    if (setup.dir.empty()) return fail(program, why);
    if (options.action == console::ProgramAction::drives) {
        // A diskette not there yet, before the first start or after the user removed it,
        // is still the drive the next start makes and runs with, if that start can.
        console::PackageStart next;
        package_dir_usable(setup.dir, next.fails);
        for (char letter : {'A', 'B'}) {
            const std::string diskette = diskette_path(setup.dir, letter);
            struct stat st {};
            if (!console::named_drive(letter, options.drives) &&
                ::lstat(diskette.c_str(), &st) != 0)
                next.diskettes.emplace_back(letter, diskette);
        }
        return console::write_answer(
            program, console::describe_drives(
                         console::DriveTable::from_environment(setup.dir, options.drives), &next));
    }
    setup.programs = programs;
    for (char letter : {'A', 'B'})
        if (!console::named_drive(letter, options.drives)) setup.diskettes.push_back(letter);
    const console::UniqueFd dir = prepare_package_dir(setup, why);
    if (!dir) return fail(program, why);
    if (::fchdir(dir.get()) != 0)
        return fail(program, "cannot enter " + setup.dir + ": " + std::strerror(errno));
    return std::nullopt;
}

}  // namespace commands
