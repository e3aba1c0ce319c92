// See write_seam.hpp.
#include "disk/fat/write_seam.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace console::fat {
namespace {

// Turns the 0 or -1 of a system call into 0 or its errno, so it must run before another call can
// overwrite errno.
int result(int r) {
    return r == 0 ? 0 : errno;
}

int retried(int (*call)(int), int fd) {
    int r = 0;
    do
        r = call(fd);
    while (r != 0 && errno == EINTR);
    return result(r);
}

}  // namespace

int HostWrites::write_diskette(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    std::size_t done = 0;
    // A short write goes on where it stopped: 512 bytes of which 200 were taken leave 312, written
    // at offset + 200.
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Without this, a write that takes nothing would loop forever.
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int HostWrites::sync_diskette(int fd) {
    return retried(::fdatasync, fd);
}

int HostWrites::create_journal(int dir_fd, const std::string& name, UniqueFd& journal) {
    // O_EXCL makes a name already there fail with EEXIST, so an existing journal is never
    // overwritten.
    journal.reset(
        ::openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return journal ? 0 : errno;
}

int HostWrites::write_journal(int fd, std::span<const std::uint8_t> bytes) {
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return write_all(fd, all) ? 0 : errno;
}

int HostWrites::sync_journal(int fd) {
    return retried(::fsync, fd);
}

int HostWrites::remove_journal(int dir_fd, const std::string& name) {
    return result(::unlinkat(dir_fd, name.c_str(), 0));
}

// Syncing the directory makes a journal's creation or removal in it durable; syncing the file
// alone need not keep its name.
int HostWrites::sync_journal_dir(int dir_fd) {
    return retried(::fsync, dir_fd);
}

}  // namespace console::fat
