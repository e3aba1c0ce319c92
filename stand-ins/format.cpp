// The stand-in for the host's diskette format command: `format X:` asks for the
// diskette, waits for Enter, formats the drive and offers another. A plain
// line-oriented program on standard input and output; it needs nothing of the console
// library but the drive table and the disk room's format. What it says of each kind of
// drive is in format_*.cpp.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "disk/drives.hpp"
#include "disk/fat/fat_format.hpp"
#include "format.hpp"
#include "services/program_options.hpp"
#include "text/printable.hpp"

namespace {

using stand_ins::Outcome;

// Whether the diskette asked for last has been changed: Ctrl+C says "Nothing was
// changed." only while it has not (at any diskette's prompt, as a typed "n" says it, but
// not at the question after a format).
volatile std::sig_atomic_t changed = 0;

void interrupted(int) {
    stand_ins::restore_answer_modes();
    static constexpr char words[] = "\nNothing was changed.\n";
    if (changed == 0) [[maybe_unused]]
        auto written = ::write(1, words, sizeof words - 1);
    // The action is the default again: the status says that Ctrl+C ended the program.
    ::raise(SIGINT);
}

// While a format writes, the signals that would end it (a hang-up, Ctrl+C, Ctrl+\, a
// kill) wait until it is over: a format that has begun finishes.
class HeldSignals {
  public:
    HeldSignals() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM})
            sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &saved_);
    }
    ~HeldSignals() {
        std::fflush(stdout);
        ::sigprocmask(SIG_SETMASK, &saved_, nullptr);
    }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t saved_;
};

constexpr const char* usage = "usage: format X:   (or format --help, -h, --version)\n";

constexpr const char* help =
    "format X: - the stand-in for the diskette format command of the Tarnwick\n"
    "package.\n"
    "\n"
    "It asks for a new diskette in drive X: and waits for Enter.\n"
    "A bare Enter formats the drive; any other line, the end of input or a hang-up\n"
    "cancels with nothing changed. A drive that is a directory is emptied only when\n"
    "it holds a .diskette marker file, which stays; creating the marker lets format\n"
    "erase everything in that directory. Nothing is removed through a symbolic link\n"
    "or on another mount. A drive that is a diskette image or a diskette drive gets\n"
    "a fresh FAT file system of its own standard size (160 KB to 2.88 MB; an empty\n"
    "file, or a missing one named .img, .ima, .dsk or .vfd, becomes 1.44 MB); any\n"
    "other size (an image file's before the diskette is asked for), or a file\n"
    "holding no FAT file system, is refused. Once begun, a format finishes; one\n"
    "that fails leaves the diskette as it was. Then it asks \"Format another\n"
    "(Y/N)?\".\n"
    "\n"
    "Environment:\n"
    "  TARNWICK_DRIVE_X  the host directory, diskette image or diskette drive that\n"
    "                    is drive X: (A:, B:, any letter);\n"
    "                    C: is the directory format starts in\n"
    "\n"
    "Exit status:\n"
    "  0  every format asked for was complete\n"
    "  1  refused (not a drive, no marker, no diskette size), cancelled, or a\n"
    "     format not complete\n"
    "  2  usage error\n";

// True for a bare Enter; any other answer says that nothing was changed.
bool ready(char letter) {
    std::printf("Insert new diskette for drive %c:\nand press ENTER when ready...", letter);
    std::string line;
    const bool answered = stand_ins::read_answer(line);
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
        if (!stand_ins::read_answer(answer)) {
            std::printf("\n");
            return false;
        }
        const auto first = answer.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        if (answer[first] == 'y' || answer[first] == 'Y') return true;
        if (answer[first] == 'n' || answer[first] == 'N') return false;
    }
}

// Formats drive `letter` as the kind of drive it is, to the end once it has begun.
Outcome format_drive(char letter, const console::Drive& drive) {
    const HeldSignals held;
    const Outcome outcome = console::fat::formatted_as_diskette(drive)
                                ? stand_ins::format_image(drive.path, letter)
                                : stand_ins::format_directory(drive.path, letter);
    if (outcome == Outcome::complete || outcome == Outcome::failed) changed = 1;
    return outcome;
}

bool is_drive_argument(const std::string& arg) {
    return arg.size() == 2 && arg[1] == ':' &&
           ((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z'));
}

}  // namespace

int main(int argc, char** argv) {
    if (const auto status = console::answer_help_or_version("format", help, argc, argv))
        return *status;
    const std::string arg = argc >= 2 ? argv[1] : "";
    if (argc != 2 || !is_drive_argument(arg)) {
        // Named as the other programs name a wrong argument, controls shown as `?`.
        if (argc < 2)
            std::fputs("format: which drive? Name one, such as A:\n", stderr);
        else if (is_drive_argument(arg))
            std::fprintf(stderr, "format: unexpected argument '%s'\n",
                         console::printable(argv[2]).c_str());
        else if (arg.starts_with("-"))
            std::fprintf(stderr, "format: unknown option '%s'\n", console::printable(arg).c_str());
        else
            std::fprintf(stderr, "format: not a drive: '%s'\n", console::printable(arg).c_str());
        std::fputs(usage, stderr);
        return 2;
    }
    const char letter = static_cast<char>(arg[0] >= 'a' ? arg[0] - 32 : arg[0]);
    const auto drive = console::DriveTable::from_environment().drive(letter);
    if (!drive) {
        std::fprintf(stderr, "Invalid drive: %c: is not a drive here.\n", letter);
        return 1;
    }
    stand_ins::handle_unless_ignored(SIGINT, interrupted);
    int status = 0;
    do {
        // An image's size is known before its diskette is asked for.
        if (console::fat::formatted_as_diskette(*drive) &&
            stand_ins::image_size_refused(drive->path, letter))
            return 1;
        // Nothing is touched before a bare Enter.
        changed = 0;
        if (!ready(letter)) return 1;
        const Outcome outcome = format_drive(letter, *drive);
        if (outcome == Outcome::refused) return 1;
        if (outcome != Outcome::complete) status = 1;
    } while (another());
    return status;
}
