// File-descriptor helpers: an owned descriptor, closed when it goes (the disk services
// hold several directory descriptors at once and must not leak one on a raised
// DiskError), and a write that finishes what it starts.
#pragma once

#include <unistd.h>

#include <string_view>
#include <utility>

namespace console {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Writes all of `bytes`, over partial writes and interruptions. False, with errno set,
// when the descriptor refuses (a terminal that has gone, a full disk).
bool write_all(int fd, std::string_view bytes);

}  // namespace console
