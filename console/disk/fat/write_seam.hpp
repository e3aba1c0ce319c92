// The one way a change reaches storage: the diskette's writes and its flush, and its
// journal's creation, writes, sync and removal and the sync of the journal's folder. A
// volume is handed one through the opener its Disk is built with (the host's own calls
// unless a test hands in another, which can fail a call or end the process there), and a
// whole memory image or a system area goes through the same calls as an erase does.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "disk/fat/fat_lock.hpp"
#include "sys/fd.hpp"

namespace console::fat {

// Each call returns 0, or the errno of its failure.
class WriteSeam {
  public:
    virtual ~WriteSeam() = default;
    // All of `bytes` at `offset` of the diskette open on `fd`.
    virtual int write_diskette(int fd, std::span<const std::uint8_t> bytes,
                               std::uint64_t offset) = 0;
    virtual int sync_diskette(int fd) = 0;
    // A new journal `name` in the folder open on `dir_fd`, never one already there.
    virtual int create_journal(int dir_fd, const std::string& name, UniqueFd& journal) = 0;
    // All of `bytes`, after what was written before.
    virtual int write_journal(int fd, std::span<const std::uint8_t> bytes) = 0;
    virtual int sync_journal(int fd) = 0;
    virtual int remove_journal(int dir_fd, const std::string& name) = 0;
    virtual int sync_journal_dir(int dir_fd) = 0;
};

// The host's own calls.
class HostWrites final : public WriteSeam {
  public:
    int write_diskette(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) override;
    int sync_diskette(int fd) override;
    int create_journal(int dir_fd, const std::string& name, UniqueFd& journal) override;
    int write_journal(int fd, std::span<const std::uint8_t> bytes) override;
    int sync_journal(int fd) override;
    int remove_journal(int dir_fd, const std::string& name) override;
    int sync_journal_dir(int dir_fd) override;
};

// How a volume's changes reach storage: through `seam`, the host's own calls when it is
// null; the journals in `state_dir`, the user's state directory when it is ""; the
// diskette locked through `lock`, the host's lock calls when it is empty, waiting up to
// `lock_wait` for another program's lock to go.
struct DisketteWrites {
    WriteSeam* seam = nullptr;
    std::string state_dir;
    LockCall lock = nullptr;
    std::chrono::milliseconds lock_wait = default_lock_wait;
};

}  // namespace console::fat
