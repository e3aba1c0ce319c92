// Format of a drive that is a diskette (an image file or a diskette drive's device): a
// fresh FAT12 file system of the diskette's own standard capacity, made by mformat in a
// memory file, then written by the program onto the diskette through its journal
// (fat_commit.hpp), all or nothing: the whole file for an image, so that nothing it held
// is left in its free space; the system area (boot sector, FATs, root directory) for a
// device. What the format command says of each verdict is its own (stand-ins/).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disk/drives.hpp"
#include "disk/fat/write_seam.hpp"

namespace console::fat {

// A diskette the diskette system formatted, known by its size.
struct Capacity {
    std::uint64_t bytes;
    const char* kilobytes;  // as mformat's -f takes it
    const char* name;       // "1.44 MB"
};

// Every capacity format makes, smallest first.
std::span<const Capacity> capacities();
// The capacity of `bytes`, or null when no diskette has that size.
const Capacity* capacity_of(std::uint64_t bytes);

enum class FormatVerdict {
    formatted,
    // The drive holds nothing format makes a diskette of; nothing was changed.
    no_tool,            // mformat is not installed
    not_a_diskette,     // neither a regular file nor a block device
    size_unknown,       // a device whose size cannot be read
    too_large,          // more than the largest diskette (`bytes`)
    odd_size,           // a size no diskette format makes has (`bytes`)
    no_file_system,     // a diskette's size, but neither a FAT file system nor only zeros
    dangling_link,      // a symbolic link that leads nowhere
    not_an_image_name,  // nothing there, and the name is no image's
    // This diskette cannot be formatted now; nothing was changed.
    no_medium,        // a drive with no diskette in it
    write_protected,  // its mode, its file system or its tab
    locked,           // another program holds it locked
    changed,          // it changed while it was being checked (a link swapped, a file resized)
    failed,           // a call failed before anything was written (`why`)
    // The format was begun and did not finish (`why`).
    not_complete,
};

struct FormatResult {
    FormatVerdict verdict = FormatVerdict::failed;
    std::uint64_t bytes = 0;  // the size found, for too_large and odd_size
    std::string why;          // for failed and not_complete, in UTF-8: the call's or tool's words
    // For not_complete: read again, the diskette holds byte for byte what it held before.
    bool unchanged = true;
    // For formatted: as the new file system gives them.
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0;
};

// Whether format writes a FAT file system on `drive` rather than empty a folder: a
// diskette, or a path that leads to nothing, which format_diskette makes an image of or
// refuses with why.
bool formatted_as_diskette(const Drive& drive);

// What an image file's size alone says against formatting it (too_large, odd_size), said
// before the diskette is asked for; nothing when the size allows it, when there is no
// file yet, and for a device, whose diskette is not known before it is in.
std::optional<FormatResult> size_refused(const std::string& path);

// Formats the diskette at `path`, its changes going through `writes`. A missing image is
// made at 1.44 MB, only under an image's name (has_image_suffix), and an empty one becomes
// 1.44 MB; removed again, or emptied again, when the format does not complete. Every check
// is made on the descriptor then written, under the diskette's locks (fat_lock.hpp), with
// a journal left for it settled first. A format cut short anywhere leaves the diskette as
// it was or formatted; a blank image (empty, or new) may be left at its size, all zeros.
FormatResult format_diskette(const std::string& path, const DisketteWrites& writes = {});

}  // namespace console::fat
