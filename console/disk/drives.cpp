// The drive table: C: is where the program started, other letters come from the
// environment. Kept apart from the disk services so the format stand-in can use it alone.
#include "disk/drives.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace console {
namespace {

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

}  // namespace

DriveTable DriveTable::from_environment(const std::string& start_dir) {
    DriveTable table(start_dir);
    std::string variable = "TARNWICK_DRIVE_?";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // C: is always the start directory, whatever the environment says.
        if (letter == 'C') continue;
        variable.back() = letter;
        const char* dir = std::getenv(variable.c_str());
        struct stat st {};
        if (dir == nullptr || *dir == '\0' || ::stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
            continue;
        table.map(letter, dir);
    }
    return table;
}

DriveTable DriveTable::from_environment() {
    std::string start_dir = ".";
    if (char* cwd = ::getcwd(nullptr, 0)) {
        start_dir = cwd;
        std::free(cwd);
    }
    return from_environment(start_dir);
}

DriveTable::DriveTable(std::string c_root) {
    map('C', std::move(c_root));
}

void DriveTable::map(char letter, std::string host_dir) {
    const int index = drive_index(letter);
    if (index >= 0) roots_[index] = std::move(host_dir);
}

std::optional<std::string> DriveTable::root(char letter) const {
    const int index = drive_index(letter);
    if (index < 0 || roots_[index].empty()) return std::nullopt;
    return roots_[index];
}

}  // namespace console
