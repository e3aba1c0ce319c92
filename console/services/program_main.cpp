// See program_main.hpp.
#include "services/program_main.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "services/terminal_backend.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

constexpr const char* common_help =
    "Drives:\n"
    "  C:                the directory the program starts in (the package directory)\n"
    "  TARNWICK_DRIVE_X  drive X: (A:, B:, any letter but C) is the directory this\n"
    "                    variable names, or a diskette image file; without it, X: is\n"
    "                    \"Invalid drive or not connected.\"\n"
    "\n"
    "Terminal:\n"
    "  TERM              the terminal type; unset or \"dumb\" is refused. The screen is\n"
    "                    40 or 80 columns by 25 rows, centred in a larger window.\n"
    "  LC_ALL, LC_CTYPE, LANG\n"
    "                    the first one set decides: a UTF-8 locale shows the PC's\n"
    "                    glyphs, any other draws frames with + = |\n"
    "\n"
    "Everywhere: Ctrl+C ends the program at once; Ctrl+Z stops it, fg goes on.\n"
    "\n"
    "Exit status:\n"
    "  0      ended normally (or the status of the program handed over to)\n"
    "  1      a failure no screen could report, named on standard error\n"
    "  2      no usable terminal, or a wrong argument\n"
    "  128+n  ended by signal n (SIGTERM 143, SIGHUP 129, SIGQUIT 131)\n"
    "  130    Ctrl+C\n";

bool flushed(const char* name) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", name, std::strerror(errno));
    return false;
}

// The answer to an argument line that is not empty, or -1 when there is none to give.
int answer_options(const ProgramAbout& about, int argc, char** argv) {
    if (argc <= 1) return -1;
    const std::string_view option = argc == 2 ? argv[1] : "";
    if (option == "--version") {
        std::printf("%s %s\n", about.name, package_version);
        return flushed(about.name) ? 0 : 1;
    }
    if (option == "--help") {
        std::printf("usage: %s [--help | --version]\n\n%s\nKeys:\n%s\n%s", about.name,
                    about.summary, about.keys, common_help);
        return flushed(about.name) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: %s [--help | --version]\n", about.name);
    return 2;
}

}  // namespace

int run_program(const ProgramAbout& about, int argc, char** argv, void (*body)(Console&)) {
    if (const int status = answer_options(about, argc, argv); status >= 0) return status;
    std::string why;
    auto terminal = TerminalBackend::open(why);
    if (!terminal) {
        std::fprintf(stderr, "%s: %s\n", about.name, why.c_str());
        return 2;
    }
    Disk disk(DriveTable::from_environment());
    Console con(*terminal, disk);
    try {
        body(con);
    } catch (const DiskError& e) {
        terminal->release();
        const std::string subject = cp437_to_utf8(e.subject());
        std::fprintf(stderr, "%s: %s%sdisk error %d (%s)\n", about.name, subject.c_str(),
                     subject.empty() ? "" : ": ", e.number(), describe_disk_error(e.number()));
        return 1;
    }
    return 0;
}

}  // namespace console
