// The drive table: C: is where the program started, A: and B: come from the options, the
// environment or the package directory's diskettes, other letters from the environment.
// Kept apart from the disk services so the format stand-in can use it alone.
#include "disk/drives.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace console {
namespace {

int drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

char upper(char letter) {
    return static_cast<char>('A' + drive_index(letter));
}

// What a path makes of its letter; nothing for a path that is no drive.
std::optional<DriveKind> kind_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return has_image_suffix(path) ? DriveKind::diskette : DriveKind::directory;
    if (S_ISDIR(st.st_mode)) return DriveKind::directory;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) return DriveKind::diskette;
    return std::nullopt;
}

// Where the package directory's diskette `name` leads: itself, or for a link the link's
// target (beside the link when relative), which the drive then opens through any
// further links; "" when there is nothing. One look: every start looks.
std::string lasting_diskette(const std::string& start_dir, const std::string& name) {
    const std::string path = start_dir + "/" + name;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n < 0) return errno == EINVAL ? path : "";
    target[n] = '\0';
    return target[0] == '/' ? std::string(target) : start_dir + "/" + target;
}

}  // namespace

bool has_image_suffix(std::string_view path) {
    if (path.size() < 4) return false;
    std::string suffix(path.substr(path.size() - 4));
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return suffix == ".img" || suffix == ".ima" || suffix == ".dsk" || suffix == ".vfd";
}

std::optional<DriveNaming> named_drive(char letter, const DriveOptions& options) {
    const char lower = static_cast<char>(letter + 32);
    const std::string& option = letter == 'A' ? options.a : letter == 'B' ? options.b : "";
    if (!option.empty()) return DriveNaming{option, std::string("--drive-") + lower};
    std::string variable = "TARNWICK_DRIVE_?";
    variable.back() = letter;
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0') return DriveNaming{value, variable};
    return std::nullopt;
}

DriveTable DriveTable::from_environment(const std::string& start_dir, const DriveOptions& options) {
    DriveTable table(start_dir);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // C: is always the start directory, whatever the environment says.
        if (letter == 'C') continue;
        if (const auto named = named_drive(letter, options)) {
            table.map_path(letter, named->path, named->named_by);
        } else if (letter == 'A' || letter == 'B') {
            const char lower = static_cast<char>(letter + 32);
            const std::string name = std::string("diskette-") + lower;
            const std::string lasting = lasting_diskette(start_dir, name);
            if (!lasting.empty()) table.map_path(letter, lasting, name);
        }
    }
    return table;
}

DriveTable DriveTable::from_environment(const DriveOptions& options) {
    std::string start_dir = ".";
    if (char* cwd = ::getcwd(nullptr, 0)) {
        start_dir = cwd;
        std::free(cwd);
    }
    return from_environment(start_dir, options);
}

DriveTable::DriveTable(std::string c_root) {
    map('C', std::move(c_root));
}

const Drive* DriveTable::find(const Letters& in, char letter) {
    if (drive_index(letter) < 0) return nullptr;
    for (const Lettered& l : in)
        if (l.letter == upper(letter)) return l.drive.path.empty() ? nullptr : &l.drive;
    return nullptr;
}

Drive& DriveTable::slot(Letters& in, char letter) {
    for (Lettered& l : in)
        if (l.letter == upper(letter)) return l.drive;
    return in.emplace_back(Lettered{upper(letter), {}}).drive;
}

void DriveTable::drop(Letters& in, char letter) {
    std::erase_if(in, [letter](const Lettered& l) { return l.letter == upper(letter); });
}

void DriveTable::map_path(char letter, const std::string& path, std::string named_by) {
    const auto kind = kind_of(path);
    if (!kind) {
        slot(unusable_, letter) = {path, DriveKind::directory, std::move(named_by)};
        return;
    }
    if (*kind == DriveKind::directory)
        map(letter, path);
    else
        map_diskette(letter, path);
    slot(drives_, letter).named_by = std::move(named_by);
}

void DriveTable::map(char letter, std::string host_dir) {
    if (drive_index(letter) < 0) return;
    slot(drives_, letter) = {std::move(host_dir), DriveKind::directory, ""};
    drop(unusable_, letter);
}

void DriveTable::map_diskette(char letter, std::string image) {
    if (drive_index(letter) < 0) return;
    slot(drives_, letter) = {std::move(image), DriveKind::diskette, ""};
    drop(unusable_, letter);
}

std::optional<Drive> DriveTable::drive(char letter) const {
    const Drive* found = find(drives_, letter);
    if (found == nullptr) return std::nullopt;
    return *found;
}

std::optional<Drive> DriveTable::unusable(char letter) const {
    const Drive* found = find(unusable_, letter);
    if (found == nullptr) return std::nullopt;
    return *found;
}

std::optional<std::string> DriveTable::root(char letter) const {
    const auto found = drive(letter);
    if (!found) return std::nullopt;
    return found->path;
}

}  // namespace console
