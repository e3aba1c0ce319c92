// Reading the entries of a directory through a descriptor: the listing, the name lookup,
// the program lookup and the format stand-in all do it, so opening the directory,
// reading it and telling its failure are written once.
#pragma once

#include <functional>

namespace console {

// One entry as the directory holds it.
struct DirEntry {
    const char* name;    // ends in a NUL; lives for the call only
    unsigned char type;  // DT_DIR, DT_LNK, ...; DT_UNKNOWN where the file system does not say
};

// Calls `each` for every entry of the directory `dir` (any descriptor of it, O_PATH will
// do; "." and ".." included), with a descriptor of that directory to look entries up
// in. Returns 0, or the errno that stopped the opening or the reading.
int for_each_entry(int dir, const std::function<void(int fd, const DirEntry& entry)>& each);

}  // namespace console
