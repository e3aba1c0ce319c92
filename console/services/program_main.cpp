// See program_main.hpp.
#include "services/program_main.hpp"

#include <stdlib.h>

#include <cstdio>
#include <string>

#include "services/terminal_backend.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

// True for the installed commands and for a program started in a folder alike: the
// command starts the program in the package directory.
constexpr const char* drives_help =
    "Drives (--drives shows where each one is):\n"
    "  C:  the folder the program starts in: the package directory, which the\n"
    "      commands tarnwick and vorminex keep in ~/.local/share/tarnwick\n"
    "      ($XDG_DATA_HOME/tarnwick when that is an absolute path)\n"
    "  A:  --drive-a PATH, else $TARNWICK_DRIVE_A, else diskette-a in C:\n"
    "  B:  --drive-b PATH, else $TARNWICK_DRIVE_B, else diskette-b in C:\n"
    "      each a folder, a diskette image or a diskette drive's device\n";

}  // namespace

// The blanks before Ctrl+C are as wide as "Keys: ", so that line stands under the first key line;
// about.keys must end its own last line, or the two run together.
std::string help_of(const ProgramAbout& about) {
    return usage_of(about.name) + "\n" + about.summary + "\nKeys: " + about.keys +
           "      Ctrl+C ends the program at once.\n\n" + drives_help +
           "\nMore: see tarnwick(1) and vorminex(1).\n";
}

int run_program(const ProgramAbout& about, int argc, char** argv, void (*body)(Console&)) {
    const ProgramOptions options = parse_program_options(argc, argv);
    // Each case but run returns here, before the drives are checked or the terminal is taken, so
    // help and --drives still answer when a drive's folder is missing.
    switch (options.action) {
        case ProgramAction::wrong:
            return report_usage_error(about.name, options);
        case ProgramAction::help:
            return write_answer(about.name, help_of(about));
        case ProgramAction::version:
            return write_answer(about.name, version_line(about.name));
        case ProgramAction::drives:
            return write_answer(about.name,
                                describe_drives(DriveTable::from_environment(options.drives)));
        case ProgramAction::run:
            break;
    }
    DriveTable drives = DriveTable::from_environment(options.drives);
    // Checked while standard error still goes to the untouched terminal, so the reports stay
    // readable.
    if (!check_drives(about.name, drives)) return 2;
    // The programs this one starts, and the format command, see the same drives.
    if (!options.drives.a.empty()) ::setenv("TARNWICK_DRIVE_A", options.drives.a.c_str(), 1);
    // The 1 lets the option replace an inherited value; without the option the inherited variable
    // stays as it was.
    if (!options.drives.b.empty()) ::setenv("TARNWICK_DRIVE_B", options.drives.b.c_str(), 1);

    std::string why;
    auto terminal = TerminalBackend::open(why);
    if (!terminal) {
        std::fprintf(stderr, "%s: %s\n", about.name, why.c_str());
        return 2;
    }
    // Console keeps references to the backend and the disk, so both are declared before it and
    // outlive it. The table is moved from here; drives must not be read afterwards.
    Disk disk(std::move(drives));
    Console con(*terminal, disk);
    try {
        body(con);
    } catch (const DiskError& e) {
        // Released before the report is printed, so the message lands on the restored terminal and
        // not on the program's screen.
        terminal->release();
        const std::string subject = cp437_to_utf8(e.subject());
        // With subject X.DAT and number 53 the line reads "name: X.DAT: disk error 53 (...)"; an
        // empty subject drops its colon too.
        std::fprintf(stderr, "%s: %s%sdisk error %d (%s)\n", about.name, subject.c_str(),
                     subject.empty() ? "" : ": ", e.number(), describe_disk_error(e.number()));
        return 1;
    }
    return 0;
}

}  // namespace console
