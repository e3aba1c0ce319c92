// A drive that is a FAT diskette (an image file or a diskette drive's device), its
// directories read and changed by the diskette tools (mtools.hpp). Every entry is handed
// to the tools by its 8.3 name, which holds none of their pattern characters (`*`, `?`,
// `[`), and the tools are asked first what that name stands for, so a change can never
// reach more than the entry the rules picked. Nothing is written before every check.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "disk/fat/diskette_image.hpp"
#include "disk/volume.hpp"
#include "sys/run_program.hpp"

namespace console {

class FatVolume : public Volume {
  public:
    // The diskette at `path`: 71 when there is none.
    FatVolume(const std::string& path, std::string subject);

    // What is read, each directory through one run of mdir.
    void list(const Dir& dir, const EntryVisitor& each) override;
    unsigned long long bytes_free(const Dir& dir) override;
    std::vector<VolumeEntry> matching(const Dir& dir, const std::string& name) override;
    // 53 when the tools find nothing by its name.
    UniqueFd open_read(const Dir& dir, const VolumeEntry& file) override;

    // What changes the diskette: 70 when it is write-protected.
    void remove(const Dir& dir, const VolumeEntry& file) override;
    // A change of case only goes through a name of the moment, as the tools refuse it.
    void rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                const std::string& name) override;

    bool dos_names() const override { return true; }

  private:
    // `dir` as mdir lists it, hidden and system files too when `everything`; the last one
    // read is kept, the diskette being unchanged until a service's one change.
    const DisketteDirectory& directory(const Dir& dir, bool everything);
    void check_alone(const Dir& dir, const VolumeEntry& entry);
    void write_with_tools(std::vector<ProgramStep> steps);

    DisketteImage image_;
    struct Read {
        Dir dir;
        bool everything = false;
        DisketteDirectory listing;
    };
    std::optional<Read> last_read_;
};

}  // namespace console
