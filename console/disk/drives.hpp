// The drive table: which host directory, or which diskette, each drive letter stands for.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace console {

enum class DriveKind {
    directory,  // a host directory holds the drive's files
    diskette,   // a regular file or a block device is the diskette itself (a FAT image)
};

struct Drive {
    std::string path;
    DriveKind kind = DriveKind::directory;
};

class DriveTable {
  public:
    // C: is rooted at `start_dir` and is the current drive. Another letter X is a drive
    // when the environment variable TARNWICK_DRIVE_X is set to a path: a directory is a
    // directory drive; a regular file or a block device is a diskette; a path that names
    // nothing yet is a diskette drive with no diskette in it (its image file is made by
    // format), unless it ends in '/', which makes it a directory drive whose directory is
    // missing. Anything else (a FIFO, a character device) leaves the letter unmapped.
    static DriveTable from_environment(const std::string& start_dir);
    // The same, started in the current directory: how every program of ours begins.
    static DriveTable from_environment();

    explicit DriveTable(std::string c_root);

    // Maps `letter` (either case) to the host directory `host_dir`.
    void map(char letter, std::string host_dir);
    // Maps `letter` (either case) to the diskette image or device `image`.
    void map_diskette(char letter, std::string image);

    // The drive `letter` (either case) stands for, or nothing when it is not a drive.
    std::optional<Drive> drive(char letter) const;
    // Its path, whichever kind it is.
    std::optional<std::string> root(char letter) const;

    // The letter of the current drive, always 'C'.
    char current() const { return 'C'; }

  private:
    std::array<Drive, 26> drives_{};
};

}  // namespace console
