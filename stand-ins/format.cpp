// The stand-in for the host's diskette format command: `format X:` empties the
// directory that drive X: stands for, after the user has pressed Enter, and only when
// that directory holds a `.diskette` marker file. A plain line-oriented program on
// standard input and output; it needs nothing of the console library but the drive table.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disk/dir_entries.hpp"
#include "disk/drives.hpp"
#include "sys/fd.hpp"

namespace {

using console::UniqueFd;

constexpr const char* marker = ".diskette";
constexpr unsigned long long diskette_bytes = 1457664;  // a 1.44 MB diskette, formatted
constexpr unsigned long long cluster_bytes = 512;

enum class Outcome { complete, failed, refused };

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

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    bool mount_root = false;
};

bool identify(int dir, const char* name, Identity& id, mode_t& type) {
    struct statx sx {};
    if (::statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &sx) != 0)
        return false;
    id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.ino = sx.stx_ino;
    id.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
                    (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    type = sx.stx_mode & S_IFMT;
    return true;
}

std::vector<std::string> entries_of(int dir) {
    // Read whole before removing anything, so removal cannot disturb the reading.
    std::vector<std::string> names;
    console::for_each_entry(dir, [&](int, const dirent& e) {
        const std::string name = e.d_name;
        if (name != "." && name != "..") names.push_back(name);
    });
    return names;
}

void report(const std::string& where, const char* what) {
    std::fprintf(stderr, "format: %s: %s\n", where.c_str(), what);
}

// Empties `dir` (on device `dev`); returns how many entries could not be removed. Every
// step is relative to an open directory, no link is followed, and a directory on another
// file system (or any mount point) is left alone.
int empty_directory(int dir, dev_t dev, const std::string& path, bool top) {
    int failures = 0;
    for (const auto& name : entries_of(dir)) {
        if (top && name == marker) continue;
        const std::string where = path + "/" + name;
        Identity id;
        mode_t type = 0;
        if (!identify(dir, name.c_str(), id, type)) {
            // Gone meanwhile is as good as removed.
            if (errno != ENOENT) {
                report(where, std::strerror(errno));
                ++failures;
            }
            continue;
        }
        if (type == S_IFDIR) {
            if (id.dev != dev || id.mount_root) {
                report(where, "another file system; left as it is");
                ++failures;
                continue;
            }
            UniqueFd sub(
                ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat st {};
            if (!sub || ::fstat(sub.get(), &st) != 0 || st.st_dev != dev || st.st_ino != id.ino) {
                report(where, "changed while being emptied; left as it is");
                ++failures;
                continue;
            }
            const int inside = empty_directory(sub.get(), dev, where, false);
            sub.reset();
            failures += inside;
            if (inside == 0 && ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) {
                report(where, std::strerror(errno));
                ++failures;
            }
        } else if (::unlinkat(dir, name.c_str(), 0) != 0) {
            report(where, std::strerror(errno));
            ++failures;
        }
    }
    return failures;
}

Outcome format_drive(const std::string& root, char letter) {
    const std::string drive = std::string(1, letter) + ":";
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat top {};
    if (!dir || ::fstat(dir.get(), &top) != 0) {
        report(drive + " (" + root + ")", std::strerror(errno));
        return Outcome::failed;
    }
    struct stat mark {};
    if (::fstatat(dir.get(), marker, &mark, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(mark.st_mode)) {
        std::printf(
            "Drive %s (%s) is not a diskette: it holds no %s marker file.\n"
            "Nothing was changed. Creating the marker lets format erase everything in that "
            "directory.\n",
            drive.c_str(), root.c_str(), marker);
        return Outcome::refused;
    }
    const int failures = empty_directory(dir.get(), top.st_dev, root, true);
    if (failures > 0) {
        std::printf("\nFormat not complete: %d entries could not be removed.\n\n", failures);
        return Outcome::failed;
    }
    const auto marker_bytes = (static_cast<unsigned long long>(mark.st_size) + cluster_bytes - 1) /
                              cluster_bytes * cluster_bytes;
    std::printf(
        "\nFormat complete\n\n%10llu bytes total disk space\n%10llu bytes available on disk\n\n",
        diskette_bytes, diskette_bytes - std::min(marker_bytes, diskette_bytes));
    return Outcome::complete;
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
        const Outcome outcome = format_drive(*root, letter);
        if (outcome == Outcome::refused) return 1;
        if (outcome == Outcome::failed) status = 1;
    } while (another());
    return status;
}
