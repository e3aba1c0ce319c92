// A drive that is a folder of the host: its entries read through descriptors, every path
// opened beneath the drive's root (beneath.hpp), renames that never replace
// (rename_noreplace.hpp). Remove and rename change nothing in a directory on another
// mount than the root's (74, as across drives); reading there is allowed.
#pragma once

#include <sys/statvfs.h>

#include <string>

#include "disk/volume.hpp"
#include "sys/fd.hpp"

namespace console {

// The bytes an ordinary user may still write on the file system `vfs` describes: the
// blocks kept for root are not theirs.
unsigned long long user_bytes_free(const struct statvfs& vfs);

class HostVolume : public Volume {
  public:
    // The folder at `root`: 71 when it has gone (a diskette taken out).
    HostVolume(const std::string& root, std::string subject);
    // The folder open as `root` (any descriptor of it, O_PATH will do).
    HostVolume(UniqueFd root, std::string subject);

    void list(const Dir& dir, const EntryVisitor& each) override;
    std::vector<VolumeEntry> matching(const Dir& dir, const std::string& name) override;
    UniqueFd open_read(const Dir& dir, const VolumeEntry& file) override;
    void remove(const Dir& dir, const VolumeEntry& file) override;
    void rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                const std::string& name) override;
    unsigned long long bytes_free(const Dir& dir) override;
    bool dos_names() const override { return false; }
    bool same_directory(const Dir& a, const Dir& b) override;

    // `dir` opened O_PATH beneath the root: 76 when a part is missing, no directory, or
    // reached by a link that leaves the drive.
    UniqueFd open_dir(const Dir& dir) const;

  private:
    // A directory of the drive for one call: the root's own descriptor for the root (a
    // copy of it would only be closed again), else one opened beneath it.
    struct Place {
        UniqueFd opened;
        int fd;
    };
    Place place(const Dir& dir) const;
    Place place_to_change(const Dir& dir) const;

    UniqueFd root_;
    std::string subject_;
};

}  // namespace console
