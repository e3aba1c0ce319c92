// What an erase or a rename writes to a FAT diskette, planned on its contents as read
// while the change holds the lock: the picked entry's own slots, its chain in every copy
// of the FAT, a directory's new cluster. Told slots, never names: which entry is the
// rules' to pick (rules.hpp), the new names fat_names.hpp's, the writing fat_commit.hpp's.
#pragma once

#include <string>
#include <vector>

#include "disk/fat/fat_image_reader.hpp"
#include "disk/fat/fat_journal.hpp"
#include "disk/fat/fat_names.hpp"

namespace console::fat {

// An entry of the contents: its directory's index, and its own among that one's entries.
struct Place {
    int dir = 0;
    int entry = 0;
};

// The erase of the file at `at` of `now`, which the look `bytes` read: its slots marked
// deleted, its chain freed in every FAT copy.
Change plan_erase(ImageBytes& bytes, const Contents& now, Place at);

// The entry at `at` of `now`, which the look `bytes` read, renamed to `name` in directory `to` (its
// own, or another, where a directory's ".." then leads to its new parent): in its own slots where
// the new records fit there, else in the first run of free slots, a subdirectory growing by a
// zeroed cluster where it has none. The entry's times, attributes and the rest of byte 12 stay. 61
// when there is no room (the root does not grow).
Change plan_rename(ImageBytes& bytes, const Contents& now, Place at, int to, const NewName& name);

// Every sector of the FAT copies and the directories of `c`.
std::vector<Stretch> metadata_sectors(const Contents& c);

}  // namespace console::fat
