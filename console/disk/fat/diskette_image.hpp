// A diskette while a disk service works on it: the image file or device opened, opened
// again for writing, and its directories read through mdir. Apart from the volume so
// that they read as the rules they carry out.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "disk/fat/mdir_output.hpp"
#include "sys/fd.hpp"

namespace console {

// A listing of the largest directory a FAT16 disk can hold fits well within this.
inline constexpr std::size_t listing_bound = 16u << 20;

struct DisketteImage {
    UniqueFd fd;  // for reading; lent to the tools that only read
    mode_t mode = 0;
    bool device = false;
    unsigned long long bytes = 0;  // its size
    std::string subject;           // what errors name
};

// Opens the image or device at `path`: 71 when there is none (no file, no medium, or
// something that is neither a regular file nor a block device in its place).
DisketteImage open_diskette(const std::string& path, const std::string& subject);

// The same diskette opened for writing: 70 when it is write-protected.
UniqueFd open_for_writing(const DisketteImage& image);

// The directory `dir` (short names from the root), hidden and system files included
// when `everything`. A failing tool raises its number, output not in mdir's form 72,
// and a name the tools take for more than one directory 64.
DisketteDirectory read_directory(const DisketteImage& image, const std::vector<std::string>& dir,
                                 bool everything);

}  // namespace console
