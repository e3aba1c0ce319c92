// The stand-in for the host's diskette format command: `format X:` asks for the
// diskette, waits for Enter, formats the drive and offers another. A plain
// line-oriented program on standard input and output; it needs nothing of the console
// library but the drive table. What formatting does to a drive is in format_*.cpp.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "disk/drives.hpp"
#include "format.hpp"
#include "services/program_options.hpp"

namespace {

using stand_ins::Outcome;

// A line longer than this is not an answer; only its start is kept.
constexpr std::size_t longest_answer = 80;

constexpr const char* usage = "usage: format X:   (or format --help, format --version)\n";

constexpr const char* help =
    "format X: - the stand-in for the diskette format command of the Tarnwick package.\n"
    "\n"
    "It asks for a new diskette in drive X: and waits for Enter. A bare Enter formats\n"
    "the drive; any other line, the end of input or a hang-up cancels with nothing\n"
    "changed. A drive that is a directory is emptied only when it holds a .diskette\n"
    "marker file, which stays; creating the marker lets format erase everything in that\n"
    "directory. Nothing is removed through a symbolic link or on another mount. A drive\n"
    "that is a diskette image or a diskette drive gets a fresh 1.44 MB FAT file system\n"
    "(a missing image file is made); anything larger than a 2.88 MB diskette is refused.\n"
    "Then it asks \"Format another (Y/N)?\".\n"
    "\n"
    "Environment:\n"
    "  TARNWICK_DRIVE_X  the host directory, diskette image or diskette drive that is\n"
    "                    drive X: (A:, B:, any letter);\n"
    "                    C: is the directory format starts in\n"
    "\n"
    "Exit status:\n"
    "  0  every format asked for was complete\n"
    "  1  refused (not a drive, no marker, too large), cancelled, or a format not complete\n"
    "  2  usage error\n";

// One line of standard input without its line end (LF, or CR LF); false when the input
// ends, hangs up or fails before a line end, so a half-typed line is never an answer.
bool read_line(std::string& line) {
    std::fflush(stdout);
    line.clear();
    for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
        if (c == EOF) return false;
        if (line.size() < longest_answer) line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// True for a bare Enter; any other answer says that nothing was changed.
bool ready(char letter) {
    std::printf("Insert new diskette for drive %c:\nand press ENTER when ready...", letter);
    std::string line;
    const bool answered = read_line(line);
    if (answered && line.empty()) return true;
    std::printf("%sFormat cancelled. Nothing was changed.\n", answered ? "" : "\n");
    std::fflush(stdout);
    return false;
}

// Y: true, N or the end of input: false; anything else asks again.
bool another() {
    for (;;) {
        std::printf("Format another (Y/N)?");
        std::string answer;
        if (!read_line(answer)) {
            std::printf("\n");
            return false;
        }
        const auto first = answer.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        if (answer[first] == 'y' || answer[first] == 'Y') return true;
        if (answer[first] == 'n' || answer[first] == 'N') return false;
    }
}

// Formats drive `letter` as the kind of drive it is.
Outcome format_drive(char letter, const console::Drive& drive) {
    if (drive.kind == console::DriveKind::diskette)
        return stand_ins::format_image(drive.path, letter);
    return stand_ins::format_directory(drive.path, letter);
}

bool is_drive_argument(const std::string& arg) {
    return arg.size() == 2 && arg[1] == ':' &&
           ((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z'));
}

}  // namespace

int main(int argc, char** argv) {
    if (const int s = console::answer_help_or_version("format", help, argc, argv); s >= 0) return s;
    const std::string arg = argc == 2 ? argv[1] : "";
    if (!is_drive_argument(arg)) {
        std::fputs(usage, stderr);
        return 2;
    }
    const char letter = static_cast<char>(arg[0] >= 'a' ? arg[0] - 32 : arg[0]);
    const auto drive = console::DriveTable::from_environment().drive(letter);
    if (!drive) {
        std::fprintf(stderr, "Invalid drive: %c: is not a drive here.\n", letter);
        return 1;
    }
    int status = 0;
    do {
        // Nothing is touched before a bare Enter.
        if (!ready(letter)) return 1;
        const Outcome outcome = format_drive(letter, *drive);
        if (outcome == Outcome::refused) return 1;
        if (outcome == Outcome::failed) status = 1;
    } while (another());
    return status;
}
