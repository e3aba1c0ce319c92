// See dir_entries.hpp.
#include "disk/host/dir_entries.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace console {

int for_each_entry(int dir, const std::function<void(int fd, const dirent& entry)>& each) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* stream = ::fdopendir(fd);
    if (stream == nullptr) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    // readdir tells its end from its failure only by errno.
    errno = 0;
    while (const dirent* entry = ::readdir(stream)) {
        each(fd, *entry);
        errno = 0;
    }
    const int e = errno;
    ::closedir(stream);
    return e;
}

}  // namespace console
