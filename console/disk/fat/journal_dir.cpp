// See journal_dir.hpp.
#include "disk/fat/journal_dir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"
#include "sys/host_paths.hpp"
#include "text/cp437.hpp"

namespace console::fat {
namespace {

// Only the user may change what is in it: theirs (or root's, above it), written by no one
// else, unless its sticky bit keeps others' hands off the user's entries.
bool owned_safely(const struct stat& st, bool root_may_own) {
    const bool owner = st.st_uid == ::geteuid() || (root_may_own && st.st_uid == 0);
    const bool others_write = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return owner && (!others_write || (root_may_own && (st.st_mode & S_ISVTX) != 0));
}

std::string parent_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The folder at `path`, not followed when it is a link, when it and its parent are safe;
// otherwise none, and `why` ends the sentence "The journal folder PATH ...".
UniqueFd open_safe(const std::string& path, std::string& why) {
    UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {
    }, up{};
    if (!dir) {
        why = errno == ELOOP || errno == ENOTDIR
                  ? "is a link or a file, not a folder."
                  : std::string("cannot be opened: ") + std::strerror(errno) + ".";
        return {};
    }
    if (::fstat(dir.get(), &st) != 0 || !owned_safely(st, false)) {
        why = "is not yours alone.";
        return {};
    }
    if (::stat(parent_of(path).c_str(), &up) != 0 || !owned_safely(up, true)) {
        why = "is in a folder others may change.";
        return {};
    }
    return dir;
}

void make_dirs(const std::string& path, const std::string& subject) {
    // It is there already but for the first change: one call then.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return;
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw DiskError(disk_error_for_errno(errno), subject,
                            "The journal folder " + utf8_to_cp437(path) + " cannot be made.");
        if (at == std::string::npos) return;
    }
}

}  // namespace

std::string state_dir_path(const std::string& configured) {
    if (!configured.empty()) return configured;
    const std::string base = xdg_base_dir("XDG_STATE_HOME", "/.local/state");
    return base.empty() ? "" : base + "/tarnwick";
}

UniqueFd open_state_dir(const std::string& path, const std::string& subject) {
    if (path.empty())
        throw DiskError(err::permission_denied, subject,
                        "No home directory for the journal: set HOME or XDG_STATE_HOME.");
    make_dirs(path, subject);
    std::string why;
    UniqueFd dir = open_safe(path, why);
    if (!dir)
        throw DiskError(err::permission_denied, subject,
                        "The journal folder " + utf8_to_cp437(path) + " " + why);
    return dir;
}

UniqueFd find_state_dir(const std::string& path) {
    std::string why;
    return path.empty() ? UniqueFd() : open_safe(path, why);
}

std::string journal_name(const struct stat& st) {
    char name[96];
    if (S_ISBLK(st.st_mode))
        std::snprintf(name, sizeof name, "device-%u-%u.journal", ::major(st.st_rdev),
                      ::minor(st.st_rdev));
    else
        std::snprintf(name, sizeof name, "diskette-%u-%u-%llu.journal", ::major(st.st_dev),
                      ::minor(st.st_dev), static_cast<unsigned long long>(st.st_ino));
    return name;
}

}  // namespace console::fat
