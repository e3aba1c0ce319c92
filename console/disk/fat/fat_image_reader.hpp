// A FAT12 or FAT16 diskette read from its bytes through a descriptor: its layout, its
// first FAT, whether the FAT's copies agree, and every directory of its tree with every
// entry, each directory read once. Every read is bounded by the image, which is itself
// at most a few MB. What the contents say about the file system's soundness is
// fat_soundness.hpp's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk/fat/fat_entries.hpp"
#include "disk/fat/fat_layout.hpp"
#include "disk/fat/fat_table.hpp"
#include "disk/fat/image_bytes.hpp"

namespace console::fat {

struct Directory {
    std::uint32_t start_cluster = 0;  // 0 for the root
    int parent = -1;                  // the index of its parent in Contents::directories
    int entry = -1;                   // the index of its own entry among the parent's entries
    std::string path;                 // "SUB/INNER" by 8.3 names, "" for the root
    std::vector<Entry> entries;       // every record in use, "." and ".." included
    Chain chain;                      // its clusters (none for the root)
    std::uint32_t broken_long_names = 0;
    // Where its end mark lies; 0 when every record up to its end is read. Records past
    // the mark hold nothing, whatever their bytes.
    std::uint64_t end_mark = 0;
};

struct Contents {
    Layout layout;
    Table fat;  // the first copy, which DOS reads
    bool fat_copies_agree = true;
    std::uint64_t image_bytes = 0;
    // The root first, then every directory the tree reaches, each once: a directory entry
    // leading to a cluster already read as a directory is not followed again.
    std::vector<Directory> directories;

    std::uint64_t bytes_free() const {
        return std::uint64_t{fat.free_clusters()} * layout.cluster_bytes;
    }
    // The directory that `e`, an entry of directory `dir`, leads to, or -1.
    int directory_of(int dir, int e) const;
};

// Reads the diskette open on `fd` (a regular file or a block device). An image larger
// than any diskette, or one with no FAT12 or FAT16 file system, raises 72; a failing read
// raises its host number. `subject` is what the errors name.
Contents read_fat_image(int fd, const std::string& subject);
// The same through what a look at the diskette reads, its system area (boot sector, FATs,
// root directory) in one read unless the look has it already.
Contents read_fat_image(ImageBytes& bytes);

// The bytes of the file `file` of `contents`, read from `fd` along its chain: 72 when the
// chain does not hold its size (a file is never larger than its diskette).
std::string read_file(int fd, const Contents& contents, const Entry& file,
                      const std::string& subject);

}  // namespace console::fat
