// The file and disk services: sequential input on numbered channels, deleting, renaming
// and listing, all on names as a diskette user types them (`B:REPORT.WKS`, `..\DATA\X`).
// Every failure raises DiskError with the number the programs tell apart. Each service
// splits its names, applies the rules of rules.hpp and makes one call to the drive's
// Volume.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "disk/drives.hpp"
#include "disk/fat/write_seam.hpp"
#include "disk/listing.hpp"
#include "disk/volume.hpp"

namespace console {

// The storage of `drive` for one service call, errors naming `subject`.
using VolumeOpener =
    std::function<std::unique_ptr<Volume>(const Drive& drive, const std::string& subject)>;

// A folder drive's HostVolume, a diskette's FatVolume.
std::unique_ptr<Volume> open_volume(const Drive& drive, const std::string& subject);
// The same, a diskette's changes going through `writes` (a test's seam, its own state
// directory).
VolumeOpener volume_opener(fat::DisketteWrites writes);

// For the drive list: where a journal an unfinished change left for `drive`'s diskette is,
// and why it is kept, in one line without its end; "" when there is none.
std::string journal_note(const Drive& drive, const fat::DisketteWrites& writes = {});

class Disk {
  public:
    explicit Disk(DriveTable drives, VolumeOpener open = open_volume);
    ~Disk();
    Disk(const Disk&) = delete;
    Disk& operator=(const Disk&) = delete;

    const DriveTable& drives() const;

    // Opens the regular file `name` for reading on `channel` (1-15). A channel out of
    // range raises 52, one already open 55. The last part of the name may be a symbolic
    // link that leads anywhere (it is only read); the directories on the way may not.
    void open_input(int channel, std::string_view name);
    // As open_input, but false, with the channel left closed, where that raises 53: for
    // a file that may well not be there, which is no failure.
    bool open_input_if_there(int channel, std::string_view name);
    // The next item of the file on `channel`: items end at a comma or a line end (the
    // finer rules are in item_reader.hpp). Past the end 62; a closed channel 52.
    std::string read_item(int channel);
    // Closes `channel`; a closed channel is left as it is, one out of range raises 52.
    void close_file(int channel);
    // Closes every open channel.
    void close_all();

    // Deletes one file, or a symbolic link itself; a directory or a read-only file raises
    // 75, a wildcard 64.
    void delete_file(std::string_view name);
    // Gives a file or directory a new name; never replaces an existing one (58, also
    // for a target that differs only in case; changing the case of the one file itself is
    // allowed, and a rename to the name it already has changes nothing). Across drives 74,
    // a directory into itself 75.
    void rename_file(std::string_view old_name, std::string_view new_name);
    // Hands the entries matching `pattern` to `rows`, then a summary row; the layout is
    // in listing.hpp. Wildcards only in the last part (elsewhere 76); an empty last part
    // lists every entry.
    void list_files(std::string_view pattern, const ListingRows& rows);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace console
