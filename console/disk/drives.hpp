// The drive table: which host directory, or which diskette, each drive letter stands for,
// and where that was said (an option, a variable, the package directory's diskettes).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

enum class DriveKind {
    directory,  // a host directory holds the drive's files
    diskette,   // a regular file or a block device is the diskette itself (a FAT image)
};

struct Drive {
    std::string path;
    DriveKind kind = DriveKind::directory;
    // What named the path: "--drive-a", "TARNWICK_DRIVE_A", "diskette-a"; "" for C:.
    std::string named_by;
};

// The drives given on the command line (--drive-a, --drive-b); "" where not given.
struct DriveOptions {
    std::string a;
    std::string b;
};

// True for a name that ends in a diskette image's suffix (.img, .ima, .dsk, .vfd, in
// either case): the one kind of missing path that is a diskette drive waiting for its
// image, which format makes. Any other missing path is a folder that is not there.
bool has_image_suffix(std::string_view path);

// The path an option or the environment gives drive `letter` (A-Z, in capitals), and
// what gave it: --drive-a or --drive-b when given, else TARNWICK_DRIVE_X when it is set
// and not empty (set but empty counts as unset). Nothing otherwise.
struct DriveNaming {
    std::string path;
    std::string named_by;
};
std::optional<DriveNaming> named_drive(char letter, const DriveOptions& options);

class DriveTable {
  public:
    // C: is rooted at `start_dir` and is the current drive. A and B come from the
    // options, else from TARNWICK_DRIVE_A and TARNWICK_DRIVE_B, else from `start_dir`'s
    // diskette-a and diskette-b when they are there (a folder, an image or a device, or a
    // link to one: the lasting mapping, kept as the link's target). Any other letter X
    // but C is a drive when TARNWICK_DRIVE_X is set. A variable set but empty counts as
    // unset. A path names a directory drive when it is a directory, a diskette when it is
    // a regular file or a block device; a path that names nothing yet is a diskette
    // drive with no diskette in it when it has an image suffix, a directory drive whose
    // directory is missing otherwise. Anything else (a FIFO, a character device) leaves
    // the letter unmapped.
    static DriveTable from_environment(const std::string& start_dir,
                                       const DriveOptions& options = {});
    // The same, started in the current directory: how every program of ours begins.
    static DriveTable from_environment(const DriveOptions& options = {});

    explicit DriveTable(std::string c_root);

    // Maps `letter` (either case) to the host directory `host_dir`.
    void map(char letter, std::string host_dir);
    // Maps `letter` (either case) to the diskette image or device `image`.
    void map_diskette(char letter, std::string image);

    // The drive `letter` (either case) stands for, or nothing when it is not a drive.
    std::optional<Drive> drive(char letter) const;
    // Its path, whichever kind it is.
    std::optional<std::string> root(char letter) const;
    // What was given for `letter` when it named no drive (a FIFO, a character device):
    // its path and what named it, so that the letter's emptiness can be explained.
    std::optional<Drive> unusable(char letter) const;

    // The letter of the current drive, always 'C'.
    char current() const { return 'C'; }

  private:
    struct Lettered {
        char letter;  // A-Z
        Drive drive;
    };
    // The few letters that are given something, not all 26: the table is moved and copied
    // on the way into the disk services, at every start.
    using Letters = std::vector<Lettered>;

    // The drive of `letter` (either case) in `in`; null when none, or one with no path.
    static const Drive* find(const Letters& in, char letter);
    // Its entry, an empty one made when there is none (`letter` is a drive letter).
    static Drive& slot(Letters& in, char letter);
    static void drop(Letters& in, char letter);
    void map_path(char letter, const std::string& path, std::string named_by);

    Letters drives_;
    Letters unusable_;
};

}  // namespace console
