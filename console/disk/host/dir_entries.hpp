// Reading the entries of a directory through a descriptor: the listing, the name lookup,
// the program lookup and the format stand-in all do it, so opening the stream, reading
// it and telling its failure are written once.
#pragma once

#include <dirent.h>

#include <functional>

namespace console {

// Calls `each` for every entry of the directory `dir` (any descriptor of it, O_PATH will
// do; "." and ".." included), with a descriptor of that directory to look entries up
// in. Returns 0, or the errno that stopped the opening or the reading.
int for_each_entry(int dir, const std::function<void(int fd, const dirent& entry)>& each);

}  // namespace console
