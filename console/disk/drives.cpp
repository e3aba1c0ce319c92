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

// What a set variable's path makes of its letter; nothing for a path that is no drive.
std::optional<DriveKind> kind_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return path.back() == '/' ? DriveKind::directory : DriveKind::diskette;
    if (S_ISDIR(st.st_mode)) return DriveKind::directory;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return DriveKind::diskette;
    return std::nullopt;
}

}  // namespace

DriveTable DriveTable::from_environment(const std::string& start_dir) {
    DriveTable table(start_dir);
    std::string variable = "TARNWICK_DRIVE_?";
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // C: is always the start directory, whatever the environment says.
        if (letter == 'C') continue;
        variable.back() = letter;
        const char* path = std::getenv(variable.c_str());
        if (path == nullptr || *path == '\0') continue;
        const auto kind = kind_of(path);
        if (kind == DriveKind::directory) table.map(letter, path);
        if (kind == DriveKind::diskette) table.map_diskette(letter, path);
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
    if (index >= 0) drives_[index] = {std::move(host_dir), DriveKind::directory};
}

void DriveTable::map_diskette(char letter, std::string image) {
    const int index = drive_index(letter);
    if (index >= 0) drives_[index] = {std::move(image), DriveKind::diskette};
}

std::optional<Drive> DriveTable::drive(char letter) const {
    const int index = drive_index(letter);
    if (index < 0 || drives_[index].path.empty()) return std::nullopt;
    return drives_[index];
}

std::optional<std::string> DriveTable::root(char letter) const {
    const auto found = drive(letter);
    if (!found) return std::nullopt;
    return found->path;
}

}  // namespace console
