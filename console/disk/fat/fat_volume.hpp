// A drive that is a FAT diskette (an image file or a diskette drive's device). What it
// holds is read from its bytes (fat_image_reader.hpp), once per service call; a change is
// made by the diskette tools (mtools.hpp), each entry handed to them by its 8.3 name,
// and only after the file system, read afresh under the locks emulators take, is found
// sound (fat_soundness.hpp) and the entry is there and cannot be taken for another.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "disk/fat/diskette_image.hpp"
#include "disk/fat/fat_image_reader.hpp"
#include "disk/volume.hpp"
#include "sys/tool_steps.hpp"

namespace console {

class FatVolume : public Volume {
  public:
    // The diskette at `path`: 71 when there is none.
    FatVolume(const std::string& path, std::string subject);

    // What is read, from the diskette's bytes: 72 when it holds no FAT file system. The
    // listing shows each entry's 8.3 name, as the diskette system saw it.
    void list(const Dir& dir, const EntryVisitor& each) override;
    unsigned long long bytes_free(const Dir& dir) override;
    std::vector<VolumeEntry> matching(const Dir& dir, const std::string& name) override;
    UniqueFd open_read(const Dir& dir, const VolumeEntry& file) override;

    // What changes the diskette: 70 when it is write-protected, 71 when another program
    // holds it locked, 72 when its file system is not sound, and nothing written then.
    void remove(const Dir& dir, const VolumeEntry& file) override;
    // A change of case only goes through a name of the moment, as the tools refuse it.
    void rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                const std::string& name) override;

    bool dos_names() const override { return true; }

  private:
    const fat::Contents& contents();
    void run_tools(const UniqueFd& writable, std::vector<ProgramStep> steps);
    void show_as_typed(const UniqueFd& writable, const Dir& dir, const std::string& name);

    DisketteImage image_;
    std::optional<fat::Contents> contents_;
};

}  // namespace console
