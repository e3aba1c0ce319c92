// Where the journals of changes to diskettes are kept: the user's state directory,
// $XDG_STATE_HOME/tarnwick or else ~/.local/state/tarnwick, made 0700 when missing, and
// used only while it is the user's own, for a journal another could change would roll a
// diskette back to bytes of theirs. A journal is named by its diskette's device and inode
// (a device by its device number), so a copy of an image has none.
#pragma once

#include <sys/stat.h>

#include <string>

#include "sys/fd.hpp"

namespace console::fat {

// `configured` when it is not "", else the user's state directory; "" when there is no
// home directory to be found.
std::string state_dir_path(const std::string& configured);

// The state directory at `path` for a change, made with its missing parents (0700) when it
// is missing. Raises 70, with a hint naming it, for one that is a link, is another's or
// may be written by others, or sits in a folder others may change; its host number when
// it cannot be made.
UniqueFd open_state_dir(const std::string& path, const std::string& subject);

// The state directory at `path` when it is there and the user's own, to look for a
// journal in; an empty descriptor otherwise (no journal can be trusted there).
UniqueFd find_state_dir(const std::string& path);

// The journal's name for the diskette whose file has `st`.
std::string journal_name(const struct stat& st);

}  // namespace console::fat
