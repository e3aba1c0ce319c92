// See folder_format.hpp.
#include "disk/host/folder_format.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "disk/host/dir_entries.hpp"
#include "disk/host/same_mount.hpp"
#include "sys/fd.hpp"

namespace console {
namespace {

constexpr std::uint64_t diskette_bytes = 1457664;  // a 1.44 MB diskette, formatted
constexpr std::uint64_t cluster_bytes = 512;
// Directories held open on the way down; one further up is opened again through its
// child's "..", and checked to be the one left.
constexpr std::size_t open_levels = 64;

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
};

bool identify(int dir, const char* name, Identity& id, mode_t& type) {
    struct statx sx {};
    if (::statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &sx) != 0)
        return false;
    id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    id.ino = sx.stx_ino;
    type = sx.stx_mode & S_IFMT;
    return true;
}

bool is_same(int fd, const Identity& id) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == id.dev && st.st_ino == id.ino;
}

// One directory on the way down: read whole before anything in it is removed, so that
// removal cannot disturb the reading.
struct Level {
    UniqueFd fd;
    Identity id;
    std::string name;                // in the level above
    std::vector<std::string> names;  // entries still to remove
    int failures = 0;                // entries in it, at any depth, that stay
};

// The tree is walked with a stack of its own, not by recursion: a tree of any depth is
// emptied with bounded stack and descriptors. Every step is relative to an open
// directory, no link is followed, and a directory on another mount is left alone.
class Emptier {
  public:
    Emptier(const std::string& root, const LeftBehind& left_behind)
        : root_(root), left_behind_(left_behind) {}

    // Empties the directory `dir`, leaving `keep` in it; returns how many entries stay.
    int empty(int dir, const char* keep) {
        Level top;
        top.fd.reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
        root_fd_.reset(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
        if (!top.fd || !root_fd_) {
            left_behind_(root_, std::strerror(errno));
            return 1;
        }
        descend(std::move(top), keep);
        while (!levels_.empty()) {
            if (levels_.back().names.empty())
                climb();
            else
                remove_next();
        }
        return failures_;
    }

  private:
    // The host path of an entry of the current level, or of the level itself.
    std::string where(const std::string& name) const {
        std::string path = root_;
        for (std::size_t i = 1; i < levels_.size(); ++i)
            path += "/" + levels_[i].name;
        return name.empty() ? path : path + "/" + name;
    }

    void fail(const std::string& name, const char* why) {
        left_behind_(where(name), why);
        ++levels_.back().failures;
    }

    void descend(Level level, const char* keep) {
        const int error = for_each_entry(level.fd.get(), [&](int, const DirEntry& e) {
            const std::string name = e.name;
            if (name != "." && name != ".." && (keep == nullptr || name != keep))
                level.names.push_back(name);
        });
        levels_.push_back(std::move(level));
        // What was read is still removed; the directory itself then stays.
        if (error != 0) fail("", std::strerror(error));
        if (levels_.size() > open_levels + 1) levels_[levels_.size() - open_levels - 1].fd.reset();
    }

    void remove_next() {
        Level& level = levels_.back();
        const std::string name = std::move(level.names.back());
        level.names.pop_back();
        Identity id;
        mode_t type = 0;
        if (!identify(level.fd.get(), name.c_str(), id, type)) {
            // Gone meanwhile is as good as removed.
            if (errno != ENOENT) fail(name, std::strerror(errno));
            return;
        }
        if (type != S_IFDIR) {
            if (::unlinkat(level.fd.get(), name.c_str(), 0) != 0 && errno != ENOENT)
                fail(name, std::strerror(errno));
            return;
        }
        Level sub;
        sub.fd.reset(::openat(level.fd.get(), name.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.fd || !is_same(sub.fd.get(), id)) {
            fail(name, "changed while being emptied; left as it is");
            return;
        }
        if (!on_one_mount(sub.fd.get(), root_fd_.get())) {
            fail(name, "another file system; left as it is");
            return;
        }
        sub.id = id;
        sub.name = name;
        descend(std::move(sub), nullptr);
    }

    // Leaves the current level, emptied as far as it goes, and removes it when nothing
    // stayed in it.
    void climb() {
        Level done = std::move(levels_.back());
        levels_.pop_back();
        if (levels_.empty()) {
            failures_ += done.failures;
            return;
        }
        Level& parent = levels_.back();
        if (!parent.fd) {
            parent.fd.reset(
                ::openat(done.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!parent.fd || !is_same(parent.fd.get(), parent.id)) {
                // Moved under the walk: the levels above cannot be reached safely.
                left_behind_(where(""), "moved while being emptied; left as it is");
                failures_ += done.failures + 1;
                for (const Level& l : levels_)
                    failures_ += l.failures;
                levels_.clear();
                return;
            }
        }
        done.fd.reset();
        if (done.failures > 0) {
            parent.failures += done.failures;
        } else if (::unlinkat(parent.fd.get(), done.name.c_str(), AT_REMOVEDIR) != 0 &&
                   errno != ENOENT) {
            fail(done.name, std::strerror(errno));
        }
    }

    std::string root_;
    const LeftBehind& left_behind_;
    UniqueFd root_fd_;
    std::vector<Level> levels_;
    int failures_ = 0;
};

}  // namespace

FolderFormat format_folder(const std::string& root, const LeftBehind& left_behind) {
    FolderFormat result;
    const UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        result.error = errno;
        return result;
    }
    struct stat mark {};
    if (::fstatat(dir.get(), diskette_marker, &mark, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(mark.st_mode)) {
        result.verdict = FolderFormat::Verdict::no_marker;
        return result;
    }
    result.left = Emptier(root, left_behind).empty(dir.get(), diskette_marker);
    if (result.left > 0) {
        result.verdict = FolderFormat::Verdict::not_complete;
        return result;
    }
    // The marker takes its clusters, as any file on a diskette would.
    const std::uint64_t marker_bytes =
        (static_cast<std::uint64_t>(mark.st_size) + cluster_bytes - 1) / cluster_bytes *
        cluster_bytes;
    result.verdict = FolderFormat::Verdict::emptied;
    result.total_bytes = diskette_bytes;
    result.free_bytes = diskette_bytes - std::min(marker_bytes, diskette_bytes);
    return result;
}

}  // namespace console
