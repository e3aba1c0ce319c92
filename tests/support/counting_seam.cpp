// See counting_seam.hpp.
#include "counting_seam.hpp"

#include <unistd.h>

namespace testing_support {

// The call is recorded before anything is decided, so the size of calls_ is this call's number
// counted from 1, and a call that fails or ends the process is in the list too. With at_ at 0 no
// call matches and the seam only records. For write_other_bytes and refuse_writes this returns 0,
// since write_diskette carries those out itself.
int CountingSeam::next(const char* name) {
    calls_.emplace_back(name);
    if (static_cast<int>(calls_.size()) != at_) return 0;
    // _exit runs no destructors or exit handlers, so nothing tidies up after the point where the
    // process ends.
    if (then_ == Then::end_process) ::_exit(0);
    return then_ == Then::fail ? fail_with_ : 0;
}

int CountingSeam::write_diskette(int fd, std::span<const std::uint8_t> bytes,
                                 std::uint64_t offset) {
    // Both flags are worked out before next() adds this call to the list, hence the + 1: with two
    // calls recorded and at_ 3, this is the call meant.
    const bool here = static_cast<int>(calls_.size()) + 1 == at_;
    const bool refused = then_ == Then::refuse_writes && static_cast<int>(calls_.size()) + 1 >= at_;
    if (const int e = next("write_diskette")) return e;
    if (refused) return fail_with_;
    if (!here || then_ != Then::write_other_bytes) return host_.write_diskette(fd, bytes, offset);
    std::vector<std::uint8_t> other(bytes.begin(), bytes.end());
    // Flipping bits in the last byte guarantees a difference, while the caller still gets the
    // host's own result for the write. This needs at least one byte in the span.
    other.back() ^= 0x5A;
    return host_.write_diskette(fd, other, offset);
}

int CountingSeam::sync_diskette(int fd) {
    if (const int e = next("sync_diskette")) return e;
    return host_.sync_diskette(fd);
}

int CountingSeam::create_journal(int dir_fd, const std::string& name, console::UniqueFd& journal) {
    if (const int e = next("create_journal")) return e;
    return host_.create_journal(dir_fd, name, journal);
}

int CountingSeam::write_journal(int fd, std::span<const std::uint8_t> bytes) {
    if (const int e = next("write_journal")) return e;
    return host_.write_journal(fd, bytes);
}

int CountingSeam::sync_journal(int fd) {
    if (const int e = next("sync_journal")) return e;
    return host_.sync_journal(fd);
}

int CountingSeam::remove_journal(int dir_fd, const std::string& name) {
    if (const int e = next("remove_journal")) return e;
    return host_.remove_journal(dir_fd, name);
}

int CountingSeam::sync_journal_dir(int dir_fd) {
    if (const int e = next("sync_journal_dir")) return e;
    return host_.sync_journal_dir(dir_fd);
}

}  // namespace testing_support
