// See package_dir.hpp. Everything is done relative to the open package directory, and
// every change is one atomic step (a link renamed over the old one, a diskette renamed
// into place with its marker), so two commands started at once, or one cut short, never
// leave a missing link or a diskette that format would refuse.
#include "package_dir.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "sys/fd.hpp"
#include "sys/host_paths.hpp"

namespace commands {
namespace {

constexpr std::array<const char*, 3> linked_programs = {"tarnwick", "vorminex", "menu"};

std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string parent_of(const std::string& path) {
    return path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
}

// A folder the package directory may live in: the user's or root's, and writable by no
// one else, so no one else can put a package directory of theirs in its place.
bool safe_parent(const std::string& path, std::string& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = failure("cannot look at", path);
        return false;
    }
    if ((st.st_uid != ::getuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = path +
              " is writable by others or not yours; the package directory is not made "
              "or used in it";
        return false;
    }
    return true;
}

// Each missing folder on the way is made private, as the base directory rules ask, and
// only in a folder that is safe; the package directory itself is writable by the user
// alone.
bool make_dirs(const std::string& path, std::string& why) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) continue;
        if (!safe_parent(parent_of(part), why)) return false;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            why = failure("cannot make", part);
            return false;
        }
    }
    if (!safe_parent(parent_of(path), why)) return false;
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        why = failure("cannot make the package directory", path);
        return false;
    }
    return true;
}

// The package directory open, once it is known to be the user's own and writable by no
// one else, as ssh holds a ~/.ssh; an invalid descriptor, with `why`, otherwise.
console::UniqueFd open_own(const std::string& path, std::string& why) {
    console::UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!dir || ::fstat(dir.get(), &st) != 0) {
        why = failure("cannot open the package directory", path);
        return {};
    }
    if (st.st_uid != ::getuid()) {
        why = "the package directory " + path + " is not yours; it is not used";
        return {};
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why =
            "the package directory " + path + " is writable by others; it is not used (chmod go-w)";
        return {};
    }
    return dir;
}

std::string read_link(int dir, const char* name) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name, text.data(), text.size());
        if (n < 0) return "";
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// A link we made, leading to `target`: it leads nowhere now, or into a folder that
// holds the package's programs (an earlier or another install). A link to anything
// else is the user's.
bool stale(const std::string& package, int dir, const char* name, std::string target) {
    struct stat st {};
    if (::fstatat(dir, name, &st, 0) != 0) return true;
    if (target[0] != '/') target = package + "/" + target;
    const std::string folder = target.substr(0, target.rfind('/'));
    for (const char* program : linked_programs)
        if (::access((folder + "/" + program).c_str(), F_OK) != 0) return false;
    return true;
}

// Makes the link under a temporary name and renames it over `name`.
bool put_link(int dir, const std::string& target, const std::string& name) {
    const std::string temporary = "." + name + ".new-" + std::to_string(::getpid());
    ::unlinkat(dir, temporary.c_str(), 0);
    if (::symlinkat(target.c_str(), dir, temporary.c_str()) != 0) return false;
    if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        const int saved = errno;
        ::unlinkat(dir, temporary.c_str(), 0);
        errno = saved;
        return false;
    }
    return true;
}

bool link_program(const PackageSetup& setup, int dir, const char* program, std::string& why) {
    const std::string name = std::string(program) + ".exe";
    const std::string target = setup.programs + "/" + program;
    // One look at the entry: a link's target, or why there is none.
    const std::string now = read_link(dir, name.c_str());
    if (now == target) return true;
    if (!now.empty()) {
        if (!stale(setup.dir, dir, name.c_str(), now)) return true;
    } else if (errno == EINVAL) {
        return true;  // the user's own file
    } else if (errno != ENOENT) {
        why = failure("cannot look at", setup.dir + "/" + name);
        return false;
    }
    if (put_link(dir, target, name)) return true;
    why = failure("cannot link", setup.dir + "/" + name);
    return false;
}

// A diskette appears whole: made under a temporary name with its marker, then renamed
// into place, never over anything that is there.
bool make_diskette(const PackageSetup& setup, int dir, char letter, std::string& why) {
    const std::string path = diskette_path(setup.dir, letter);
    const std::string name = path.substr(path.rfind('/') + 1);
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    std::string temporary = setup.dir + "/." + name + ".new-XXXXXX";
    if (::mkdtemp(temporary.data()) == nullptr) {
        why = failure("cannot make the diskette", path);
        return false;
    }
    // mkdtemp keeps the folder private; a diskette is a folder like any other.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(temporary.c_str(), 0777 & ~mask);
    const int fd =
        ::open((temporary + "/.diskette").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    bool placed = false;
    if (fd >= 0) {
        ::close(fd);
        placed = ::renameat2(AT_FDCWD, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0;
        // A file system without the flag gets a plain rename, which still never
        // replaces a folder that holds anything.
        if (!placed && (errno == EINVAL || errno == ENOSYS))
            placed = ::renameat(AT_FDCWD, temporary.c_str(), dir, name.c_str()) == 0;
    }
    if (placed) return true;
    const int saved = errno;
    ::unlink((temporary + "/.diskette").c_str());
    ::rmdir(temporary.c_str());
    // Another command made it meanwhile.
    if (saved == EEXIST || saved == ENOTEMPTY) return true;
    errno = saved;
    why = failure("cannot make the diskette", path);
    return false;
}

// The sample the program diskette held, whose ninth item the title screen shows. Only a
// directory just made gets it: one the user has emptied of it stays so. Made whole under
// a temporary name, then linked into place, never over a file of the user's; a sample
// that cannot be made is no reason to refuse the start.
void make_sample_status(const std::string& dir_path, int dir) {
    std::string temporary = dir_path + "/.status.dat.new-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return;
    constexpr std::string_view sample = "1\n0\n0\n0\n0\n0\n0\n0\n5\n";
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool written =
        ::fchmod(fd, 0666 & ~mask) == 0 &&
        ::write(fd, sample.data(), sample.size()) == static_cast<ssize_t>(sample.size());
    ::close(fd);
    if (written) ::linkat(AT_FDCWD, temporary.c_str(), dir, "status.dat", 0);
    ::unlink(temporary.c_str());
}

}  // namespace

std::string package_dir_path(std::string& why) {
    const std::string base = console::xdg_base_dir("XDG_DATA_HOME", "/.local/share");
    if (base.empty()) why = "no home directory: set HOME or XDG_DATA_HOME";
    return base.empty() ? "" : base + "/tarnwick";
}

std::string diskette_path(const std::string& dir, char letter) {
    const char lower = static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter + 32 : letter);
    return dir + "/diskette-" + lower;
}

console::UniqueFd prepare_package_dir(const PackageSetup& setup, std::string& why) {
    // A start but the first finds the directory made: the folder it is in and the
    // directory itself are each looked at once, and the directory opened once.
    errno = 0;
    console::UniqueFd dir;
    if (safe_parent(parent_of(setup.dir), why)) dir = open_own(setup.dir, why);
    if (!dir) {
        // Only a directory not there yet is made; a refusal stands.
        if (errno != ENOENT || !make_dirs(setup.dir, why)) return {};
        dir = open_own(setup.dir, why);
        if (!dir) return {};
        make_sample_status(setup.dir, dir.get());
    }
    for (const char* program : linked_programs)
        if (!link_program(setup, dir.get(), program, why)) return {};
    for (char letter : setup.diskettes)
        if (!make_diskette(setup, dir.get(), letter, why)) return {};
    return dir;
}

bool package_dir_usable(const std::string& dir, std::string& why) {
    // The deepest folder on the way that is there: the start makes the rest in it.
    std::string there = dir;
    struct stat st {};
    while (::stat(there.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            why = failure("cannot look at", there);
            return false;
        }
        there = parent_of(there);
    }
    if (there == dir) return safe_parent(parent_of(dir), why) && open_own(dir, why);
    if (!safe_parent(there, why)) return false;
    if (::access(there.c_str(), W_OK | X_OK) == 0) return true;
    why = failure("cannot make", dir.substr(0, dir.find('/', there.size() + 1)));
    return false;
}

}  // namespace commands
