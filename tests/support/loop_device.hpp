// A block device for a test: a loop device over a file, as a diskette drive's device
// stands for the diskette in it.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

class LoopDevice {
  public:
    // Attaches `file` (read-only when asked); device() is empty where this machine
    // cannot make a loop device.
    LoopDevice(const std::filesystem::path& file, bool read_only);
    // Detaches it.
    ~LoopDevice();
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    const std::string& device() const { return device_; }

  private:
    std::string device_;
};

}  // namespace testing_support
