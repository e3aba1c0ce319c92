// The stand-in for the host's diskette format command: `format X:` asks for the
// diskette, waits for Enter, formats the drive and offers another. A plain
// line-oriented program on standard input and output; it needs nothing of the console
// library but the drive table. What formatting does to a drive is in format_*.cpp.
#include <cstdio>
#include <string>

#include "disk/drives.hpp"
#include "format.hpp"

namespace {

using stand_ins::Outcome;

// One line of standard input without its line end; false when the input ends before a
// line end, so that a half-typed line is never taken for Enter.
bool read_line(std::string& line) {
    std::fflush(stdout);
    line.clear();
    for (int c = std::getchar(); c != '\n'; c = std::getchar()) {
        if (c == EOF) return false;
        line += static_cast<char>(c);
    }
    return true;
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

}  // namespace

int main(int argc, char** argv) {
    const std::string arg = argc == 2 ? argv[1] : "";
    if (arg.size() != 2 || arg[1] != ':' ||
        !((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z'))) {
        std::fprintf(stderr, "usage: format X:\n");
        return 2;
    }
    const char letter = static_cast<char>(arg[0] >= 'a' ? arg[0] - 32 : arg[0]);
    const auto root = console::DriveTable::from_environment().root(letter);
    if (!root) {
        std::fprintf(stderr, "Invalid drive: %c: is not a drive here.\n", letter);
        return 1;
    }
    int status = 0;
    do {
        std::printf("Insert new diskette for drive %c:\nand press ENTER when ready...", letter);
        std::string line;
        // Nothing is touched before Enter: the end of input (or Ctrl+C) leaves all as it was.
        if (!read_line(line)) {
            std::printf("\n");
            return 1;
        }
        const Outcome outcome = stand_ins::format_directory(*root, letter);
        if (outcome == Outcome::refused) return 1;
        if (outcome == Outcome::failed) status = 1;
    } while (another());
    return status;
}
