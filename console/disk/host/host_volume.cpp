// See host_volume.hpp.
#include "disk/host/host_volume.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "disk/disk_error.hpp"
#include "disk/host/beneath.hpp"
#include "disk/host/dir_entries.hpp"
#include "disk/host/rename_noreplace.hpp"
#include "disk/host/same_mount.hpp"
#include "disk/host_errors.hpp"

namespace console {
namespace {

bool is_directory(int dir, const DirEntry& entry) {
    if (entry.type != DT_UNKNOWN) return entry.type == DT_DIR;
    // Only where the file system does not say: a link is shown as what it is, a link.
    struct stat st {};
    return ::fstatat(dir, entry.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

VolumeEntry described(std::string name, const struct stat& st) {
    VolumeEntry entry;
    entry.name = std::move(name);
    entry.directory = S_ISDIR(st.st_mode);
    entry.link = S_ISLNK(st.st_mode);
    // The host's form of the read-only attribute: no write bit for the owner.
    entry.read_only = (st.st_mode & S_IWUSR) == 0;
    return entry;
}

}  // namespace

HostVolume::HostVolume(const std::string& root, std::string subject)
    : subject_(std::move(subject)) {
    root_.reset(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root_) {
        // The drive was there at start; its directory gone is a diskette taken out.
        if (errno == ENOENT || errno == ENOTDIR) throw DiskError(err::disk_not_ready, subject_);
        raise_host_error(errno, subject_);
    }
}

HostVolume::HostVolume(UniqueFd root, std::string subject)
    : root_(std::move(root)), subject_(std::move(subject)) {}

UniqueFd HostVolume::open_dir(const Dir& dir) const {
    if (dir.empty()) {
        UniqueFd here(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
        if (!here) raise_host_error(errno, subject_);
        return here;
    }
    std::string path;
    for (const auto& part : dir) {
        if (!path.empty()) path += '/';
        path += part;
    }
    // From the root each time, so that a link to elsewhere in the drive is fine and only
    // one that leaves it is refused.
    UniqueFd here(open_beneath(root_.get(), path, O_PATH | O_DIRECTORY));
    if (!here) {
        const int e = errno;
        if (e == EXDEV || e == ELOOP || e == ENOENT || e == ENOTDIR)
            throw DiskError(err::path_not_found, subject_);
        raise_host_error(e, subject_, FailurePlace::on_the_way);
    }
    return here;
}

HostVolume::Place HostVolume::place(const Dir& dir) const {
    if (dir.empty()) return {UniqueFd(), root_.get()};
    UniqueFd opened = open_dir(dir);
    const int fd = opened.get();
    return {std::move(opened), fd};
}

HostVolume::Place HostVolume::place_to_change(const Dir& dir) const {
    Place here = place(dir);
    // Another file system mounted inside the drive is another disk: nothing there is
    // changed through this drive.
    if (!on_one_mount(here.fd, root_.get())) throw DiskError(err::rename_across_disks, subject_);
    return here;
}

void HostVolume::list(const Dir& dir, const EntryVisitor& each) {
    const Place here = place(dir);
    VolumeEntry entry;  // one for all, so that a name seldom costs an allocation
    const int failure = for_each_entry(here.fd, [&](int fd, const DirEntry& e) {
        const std::string_view name = e.name;
        if (name == "." || name == "..") return;
        entry.name.assign(name);
        entry.directory = is_directory(fd, e);
        entry.link = e.type == DT_LNK;
        each(entry);
    });
    if (failure != 0) raise_host_error(failure, subject_);
}

std::vector<VolumeEntry> HostVolume::matching(const Dir& dir, const std::string& name) {
    const Place here = place(dir);
    // The entry named exactly so is the one the rules pick: no need to read a directory of
    // a million entries for it. It also serves where the directory may be searched but
    // not read.
    struct stat st {};
    if (::fstatat(here.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return {described(name, st)};
    if (errno != ENOENT) raise_host_error(errno, subject_);
    std::vector<std::string> names;
    const int failure = for_each_entry(here.fd, [&](int, const DirEntry& e) {
        if (equal_ignoring_case(e.name, name)) names.emplace_back(e.name);
    });
    if (failure != 0) raise_host_error(failure, subject_);
    std::vector<VolumeEntry> found;
    for (auto& n : names)
        if (::fstatat(here.fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            found.push_back(described(std::move(n), st));
    return found;
}

UniqueFd HostVolume::open_read(const Dir& dir, const VolumeEntry& file) {
    const Place here = place(dir);
    // The last component may be a link to anywhere: the package's menu.exe is a link to
    // the built program, and the file is only read. O_NONBLOCK so that a FIFO cannot
    // hang the open; only a regular file is read.
    UniqueFd fd(::openat(here.fd, file.name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) raise_host_error(errno, subject_);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) raise_host_error(errno, subject_);
    if (!S_ISREG(st.st_mode)) throw DiskError(err::path_access, subject_);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void HostVolume::remove(const Dir& dir, const VolumeEntry& file) {
    const Place here = place_to_change(dir);
    // unlinkat without AT_REMOVEDIR never removes a directory (EISDIR: 75) and removes
    // a symbolic link itself.
    if (::unlinkat(here.fd, file.name.c_str(), 0) != 0) raise_host_error(errno, subject_);
}

void HostVolume::rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                        const std::string& name) {
    const Place from_dir = place_to_change(from);
    const Place to_dir = place_to_change(to);
    rename_noreplace(from_dir.fd, entry.name, to_dir.fd, name, subject_);
}

unsigned long long user_bytes_free(const struct statvfs& vfs) {
    return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
}

unsigned long long HostVolume::bytes_free(const Dir& dir) {
    const Place here = place(dir);
    struct statvfs vfs {};
    if (::fstatvfs(here.fd, &vfs) != 0) raise_host_error(errno, subject_);
    return user_bytes_free(vfs);
}

bool HostVolume::same_directory(const Dir& a, const Dir& b) {
    if (a == b) return true;
    const Place fa = place(a);
    const Place fb = place(b);
    struct stat sa {
    }, sb{};
    return ::fstat(fa.fd, &sa) == 0 && ::fstat(fb.fd, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace console
