// A drive that is a FAT diskette (an image file or a diskette drive's device). What it
// holds is read from its bytes (fat_image_reader.hpp), once per service call. A change is
// written by the program itself to the slots of the one entry the rules picked
// (fat_writer.hpp), through a journal (fat_commit.hpp), and only while it holds the locks
// emulators take, on a file system read afresh and found sound (fat_soundness.hpp), and
// with those slots still holding the bytes the rules saw.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "disk/fat/diskette_image.hpp"
#include "disk/fat/fat_image_reader.hpp"
#include "disk/fat/write_seam.hpp"
#include "disk/volume.hpp"

namespace console {

class FatVolume : public Volume {
  public:
    // The diskette at `path`: 71 when there is none. A journal a change cut short left for
    // it is settled first (rolled back or removed); while it waits for a diskette that
    // cannot be written every service raises 70, and 72 while its sectors hold bytes it
    // does not know.
    FatVolume(const std::string& path, std::string subject, fat::DisketteWrites writes = {});
    FatVolume(const FatVolume&) = delete;  // its seam may be its own
    FatVolume& operator=(const FatVolume&) = delete;

    // What is read, from the diskette's bytes: 72 when it holds no FAT file system. The
    // listing shows each entry's 8.3 name, as the diskette system saw it.
    void list(const Dir& dir, const EntryVisitor& each) override;
    unsigned long long bytes_free(const Dir& dir) override;
    std::vector<VolumeEntry> matching(const Dir& dir, const std::string& name) override;
    UniqueFd open_read(const Dir& dir, const VolumeEntry& file) override;

    // What changes the diskette: 70 when it is write-protected or another program holds it
    // locked, 72 when its file system is not sound, 71 when the entry's slots no longer
    // hold what the rules saw (another program changed it meanwhile); nothing written
    // then. A change the diskette read again does not hold exactly is rolled back: 72.
    void remove(const Dir& dir, const VolumeEntry& file) override;
    void rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                const std::string& name) override;

    bool dos_names() const override { return true; }

  private:
    const fat::Contents& contents();
    void settle_waiting_journal();

    DisketteImage image_;
    fat::HostWrites host_writes_;
    fat::WriteSeam* seam_;
    std::string state_dir_;
    fat::LockCall lock_;
    std::chrono::milliseconds lock_wait_;
    std::optional<fat::ImageBytes> read_;  // what contents_ was read from
    std::optional<fat::Contents> contents_;
};

// What waits for the diskette at `path` in its journal, in a line for the drive list:
// where the journal is, and why it is kept or what the next use does with it; "" when
// none waits. Nothing is changed.
std::string describe_waiting_journal(const std::string& path, const fat::DisketteWrites& writes);

}  // namespace console
