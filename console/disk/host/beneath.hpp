// Opening a host path so that no step of its resolution, symbolic links included,
// leaves a given directory. This is what keeps a typed name inside its drive; it is
// apart from the name rules because it knows nothing of drives, case or code pages.
#pragma once

#include <string_view>

namespace console {

// Opens `path` (host bytes, `/`-separated, relative; "" is the directory itself) beneath
// the directory `root` with open(2) `flags`. Returns the descriptor, or -1 with errno
// set: EXDEV when the path or a link on it would lead out of `root`. Uses openat2 with
// RESOLVE_BENEATH, or the walk below where the kernel lacks it.
int open_beneath(int root, std::string_view path, int flags);

// The same by a walk one component at a time, splicing in the text of each symbolic
// link and refusing an absolute link or a `..` above `root`. Exposed so that tests can
// hold it to the kernel's answers.
int open_beneath_by_walk(int root, std::string_view path, int flags);

}  // namespace console
