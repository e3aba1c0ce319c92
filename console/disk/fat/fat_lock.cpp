// See fat_lock.hpp. The locks go when the descriptor closes too; the destructor lets them
// go at once, for a descriptor that stays open.
#include "disk/fat/fat_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"

namespace console::fat {
namespace {

bool held_elsewhere(int e) {
    return e == EWOULDBLOCK || e == EAGAIN || e == EACCES;
}

int ofd_lock(int fd, short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;  // from the start, l_len 0: to the end, however it grows
    int r = 0;
    do
        r = ::fcntl(fd, F_OFD_SETLK, &whole);
    while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

int take_both_locks(int fd) {
    int r = 0;
    do
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) return errno;
    if (ofd_lock(fd, F_WRLCK) != 0) {
        const int e = errno;
        ::flock(fd, LOCK_UN);
        return e;
    }
    return 0;
}

ImageLock::ImageLock(int fd, const std::string& subject, const LockCall& call,
                     std::chrono::milliseconds wait)
    : fd_(fd) {
    using Clock = std::chrono::steady_clock;
    const auto take = [&] { return call ? call(fd) : take_both_locks(fd); };
    const Clock::time_point until = Clock::now() + wait;
    // Short pauses first, for another copy's change is over in a few milliseconds.
    std::chrono::milliseconds pause{1};
    int e = take();
    for (Clock::time_point now = Clock::now(); held_elsewhere(e) && now < until;
         now = Clock::now()) {
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, until - now));
        pause = std::min(pause * 2, std::chrono::milliseconds{16});
        e = take();
    }
    if (e == 0) return;
    if (held_elsewhere(e)) throw DiskError(err::permission_denied, subject);
    throw DiskError(disk_error_for_errno(e), subject,
                    std::string("It cannot be locked: ") + std::strerror(e) + ".");
}

ImageLock::~ImageLock() {
    ofd_lock(fd_, F_UNLCK);
    ::flock(fd_, LOCK_UN);
}

}  // namespace console::fat
