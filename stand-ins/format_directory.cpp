// See format.hpp: a drive that is a host directory, emptied but for its marker.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disk/dir_entries.hpp"
#include "format.hpp"
#include "sys/fd.hpp"

namespace stand_ins {
namespace {

using console::UniqueFd;

constexpr const char* marker = diskette_marker;
constexpr unsigned long long cluster_bytes = 512;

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

}  // namespace

Outcome format_directory(const std::string& root, char letter) {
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

void report(const std::string& where, const char* what) {
    std::fprintf(stderr, "format: %s: %s\n", where.c_str(), what);
}

}  // namespace stand_ins
