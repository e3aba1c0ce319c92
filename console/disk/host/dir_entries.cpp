// See dir_entries.hpp.
#include "disk/host/dir_entries.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "sys/fd.hpp"

namespace console {

int for_each_entry(int dir, const std::function<void(int fd, const DirEntry& entry)>& each) {
    const UniqueFd fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return errno;
    // Read straight from the kernel, a block at a time: a directory may hold a million
    // entries. Not cleared first, so only what a read fills is ever touched; a larger
    // block reads no faster, and one this size fits the heap a program starts with.
    constexpr std::size_t block = 32 * 1024;
    const std::unique_ptr<char[]> buffer(new char[block]);
    for (;;) {
        const ssize_t n = ::getdents64(fd.get(), buffer.get(), block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (ssize_t at = 0; at < n;) {
            const auto* d = reinterpret_cast<const dirent64*>(buffer.get() + at);
            at += d->d_reclen;
            each(fd.get(), DirEntry{d->d_name, d->d_type});
        }
    }
}

}  // namespace console
