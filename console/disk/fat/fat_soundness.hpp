// The verdict on a diskette's file system before anything is written to it: the damages
// that make a write lose data (chains that run wrong, clusters two files claim, sizes
// their chains do not hold, FAT copies that differ), the names nothing may act on (a
// control character, a character another reader would take for something else), and
// long names that are no valid run of parts, which another reader could give to an
// entry this one does not. At least the damages `fsck.fat -n` reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/fat/fat_image_reader.hpp"

namespace console::fat {

enum class Damage {
    past_image_end,      // the file system claims more sectors than the image holds
    fat_copies_differ,   // the copies of the FAT are not the same
    media_entry,         // the first FAT does not begin with the boot sector's media byte
    bad_start_cluster,   // 0, 1 or past the last cluster for a file with data, or a directory
    chain_into_free,     // a chain runs into a free cluster
    chain_loop,          // a chain comes back to a cluster it went through
    chain_out_of_range,  // a chain leads to a number that is no cluster, or to a bad cluster
    cross_link,          // a cluster in two chains (two files, or a file and a directory)
    size_mismatch,       // a file's size and its chain's length disagree; a directory with a size
    lost_clusters,       // clusters in use that no entry reaches
    control_in_name,     // a control character in a name
    forbidden_in_name,   // a character no FAT name holds
    bad_dot_entries,     // "." or ".." missing, misplaced or leading to the wrong directory
    duplicate_name,      // two entries of one directory with the same 8.3 name
    broken_long_name,    // long name parts that make no valid run for the 8.3 record after them
};

struct Finding {
    Damage damage;
    std::string where;  // the directory or entry, by 8.3 names ("SUB/FILE.TXT"); "" for the disk
};

// Every damage found, each place once; nothing when the file system is sound.
std::vector<Finding> check_soundness(const Contents& contents);

// A few words for `damage`, for reports and tests.
const char* describe(Damage damage);

}  // namespace console::fat
