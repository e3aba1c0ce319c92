// See diskette_image.hpp.
#include "disk/fat/diskette_image.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"

namespace console {

// The file is opened first and then judged through its descriptor, so kind, mode, size and inode
// all belong to the very file the caller goes on to read, whatever its path names by then.
DisketteImage open_diskette(const std::string& path, const std::string& subject) {
    DisketteImage image;
    image.path = path;
    image.subject = subject;
    // O_NONBLOCK: a FIFO put in the image's place cannot hang the open.
    image.fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!image.fd) {
        const int e = errno;
        // An empty drive fails the open with one of these, as a missing file does; other failures,
        // such as EACCES, keep their own error.
        if (e == ENOENT || e == ENOTDIR || e == ENXIO || e == ENODEV || e == ENOMEDIUM)
            throw DiskError(err::disk_not_ready, subject);
        raise_host_error(e, subject);
    }
    struct stat st {};
    if (::fstat(image.fd.get(), &st) != 0) raise_host_error(errno, subject);
    image.mode = st.st_mode;
    image.file = st;
    image.device = S_ISBLK(st.st_mode);
    // A block device's st_size does not tell its size, so the kernel is asked. Anything else, such
    // as a folder or a FIFO, stops at the first half of the test and counts as not ready.
    if (S_ISREG(st.st_mode)) {
        image.bytes = static_cast<unsigned long long>(st.st_size);
    } else if (!image.device || ::ioctl(image.fd.get(), BLKGETSIZE64, &image.bytes) != 0) {
        throw DiskError(err::disk_not_ready, subject);
    }
    return image;
}

bool still_named(const DisketteImage& image) {
    struct stat st {};
    // For a device node, st_dev and st_ino tell only the node; st_rdev tells the device behind it.
    return ::stat(image.path.c_str(), &st) == 0 && st.st_dev == image.file.st_dev &&
           st.st_ino == image.file.st_ino && st.st_rdev == image.file.st_rdev;
}

// An image file nobody may write is a diskette with its write-protect tab set, for root
// too, as diskette emulators take it.
UniqueFd open_for_writing(const DisketteImage& image) {
    if ((image.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw DiskError(err::permission_denied, image.subject);
    UniqueFd fd = reopen(image.fd.get(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (!fd) raise_host_error(errno, image.subject);
    int read_only = 0;
    if (image.device && ::ioctl(fd.get(), BLKROGET, &read_only) == 0 && read_only != 0)
        throw DiskError(err::permission_denied, image.subject);
    return fd;
}

UniqueFd reopen(int fd, int flags) {
    // Opening this link makes a new open file with its own flags and position; dup would share the
    // read-only one.
    const std::string same = "/proc/self/fd/" + std::to_string(fd);
    return UniqueFd(::open(same.c_str(), flags));
}

}  // namespace console
