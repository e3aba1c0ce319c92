// See fd.hpp.
#include "sys/fd.hpp"

#include <cerrno>

namespace console {

// Drops from the view what each write took and loops until nothing is left.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A zero return sets no errno; callers would read a stale one.
            if (n == 0) errno = EIO;
            return false;
        }
    }
    return true;
}

}  // namespace console
