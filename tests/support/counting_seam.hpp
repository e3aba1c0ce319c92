// A write seam for tests: the host's own calls, numbered in the order a change makes them
// (from 1); at call `at` it fails with `fail_with`, or ends the process there before the
// call is made (in a forked child), or makes a write to the diskette put other bytes than
// it was given, as a device that lies would; or from call `at` on it fails every write to
// the diskette, as a diskette whose write-protect tab shows only when it is written.
#pragma once

#include <cerrno>
#include <string>
#include <vector>

#include "disk/fat/write_seam.hpp"

namespace testing_support {

class CountingSeam : public console::fat::WriteSeam {
  public:
    enum class Then { go_on, fail, end_process, write_other_bytes, refuse_writes };
    explicit CountingSeam(int at = 0, Then then = Then::go_on, int fail_with = EIO)
        : at_(at), then_(then), fail_with_(fail_with) {}

    // Every call made so far, by name ("write_diskette", "remove_journal", ...).
    const std::vector<std::string>& calls() const { return calls_; }

    int write_diskette(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) override;
    int sync_diskette(int fd) override;
    int create_journal(int dir_fd, const std::string& name, console::UniqueFd& journal) override;
    int write_journal(int fd, std::span<const std::uint8_t> bytes) override;
    int sync_journal(int fd) override;
    int remove_journal(int dir_fd, const std::string& name) override;
    int sync_journal_dir(int dir_fd) override;

  private:
    // What call `name` does: 0 to go on, an errno to fail with; never returns when the
    // process is to end here.
    int next(const char* name);
    int at_;
    Then then_;
    int fail_with_;
    std::vector<std::string> calls_;
    console::fat::HostWrites host_;
};

}  // namespace testing_support
