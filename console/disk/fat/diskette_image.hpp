// A diskette while a disk service or format works on it: the image file or device
// opened, and opened again for writing through the descriptor. Apart from the volume so
// that it reads as the rules it carries out.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "sys/fd.hpp"

namespace console {

struct DisketteImage {
    UniqueFd fd;  // for reading
    mode_t mode = 0;
    bool device = false;
    unsigned long long bytes = 0;  // its size
    struct stat file {};           // as opened: its device and inode name its journal
    std::string path;              // what it was opened by
    std::string subject;           // what errors name
};

// Opens the image or device at `path`: 71 when there is none (no file, no medium, or
// something that is neither a regular file nor a block device in its place).
DisketteImage open_diskette(const std::string& path, const std::string& subject);

// Whether its path still names the very file `image` holds open (its device and inode, and
// a device's number): an image replaced at its path since is not the diskette confirmed.
bool still_named(const DisketteImage& image);

// The same diskette opened for writing: 70 when it is write-protected.
UniqueFd open_for_writing(const DisketteImage& image);

// The file open on `fd` (any descriptor of it, O_PATH will do) opened again with `flags`,
// through the descriptor and never by its path, so that a link swapped meanwhile cannot
// change what is opened; empty, errno set, when it cannot be.
UniqueFd reopen(int fd, int flags);

}  // namespace console
