// The drive table: which host directory each drive letter stands for.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace console {

class DriveTable {
  public:
    // C: is rooted at `start_dir` and is the current drive; any other letter X is a drive
    // when the environment variable TARNWICK_DRIVE_X names an existing directory.
    static DriveTable from_environment(const std::string& start_dir);
    // The same, started in the current directory: how every program of ours begins.
    static DriveTable from_environment();

    explicit DriveTable(std::string c_root);

    // Maps `letter` (either case) to `host_dir`; used by tests and by from_environment.
    void map(char letter, std::string host_dir);

    // The host directory of `letter` (either case), or nothing when it is not a drive.
    std::optional<std::string> root(char letter) const;

    // The letter of the current drive, always 'C'.
    char current() const { return 'C'; }

  private:
    std::array<std::string, 26> roots_{};
};

}  // namespace console
