// A drive's storage as the disk rules see it: the few things they ask of one directory of
// one drive. A host folder (host/) and a FAT diskette (fat/) each carry them out in their
// own way; every rule about names, case and what may be changed is in rules.hpp, once.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/case_fold.hpp"
#include "sys/fd.hpp"

namespace console {

// One entry of a directory, its names in UTF-8.
struct VolumeEntry {
    std::string name;        // as stored: the host's bytes, or a FAT entry's long name
    std::string short_name;  // its DOS 8.3 name ("NAME.EXT"), "" where the drive has none
    bool directory = false;
    bool link = false;  // a host folder's symbolic link; the drive follows it on a path
    bool read_only = false;

    // What a Dir holds for it: the 8.3 name where there is one, the tools' own name.
    const std::string& key() const { return short_name.empty() ? name : short_name; }
};

// Whether `name` names `entry` by either of its names, the case of A-Z ignored.
inline bool answers_to(const VolumeEntry& entry, std::string_view name) {
    return equal_ignoring_case(entry.name, name) ||
           (!entry.short_name.empty() && equal_ignoring_case(entry.short_name, name));
}

// A directory of a drive: the keys of the directories on the way from its root.
using Dir = std::vector<std::string>;

using EntryVisitor = std::function<void(const VolumeEntry&)>;

// Opened for one service call; every failure raises DiskError naming the subject the
// volume was opened for.
class Volume {
  public:
    virtual ~Volume() = default;

    // The entries a listing of `dir` shows ("." and "..", and a FAT drive's hidden and
    // system files, left out), in any order. `read_only` may be left unset here: a host
    // folder would have to look up every entry for it.
    virtual void list(const Dir& dir, const EntryVisitor& each) = 0;
    // Every entry of `dir` that `name` answers to (answers_to), hidden ones too, each
    // described in full. Where one is named exactly `name`, a drive may give that one
    // alone: it is the one every rule picks, and the name is taken either way.
    virtual std::vector<VolumeEntry> matching(const Dir& dir, const std::string& name) = 0;
    // The bytes of `file`, readable from the start.
    virtual UniqueFd open_read(const Dir& dir, const VolumeEntry& file) = 0;
    // Removes `file`, which is no directory.
    virtual void remove(const Dir& dir, const VolumeEntry& file) = 0;
    // Gives `entry` of `from` the name `name` in `to`, never replacing an entry (58).
    virtual void rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                        const std::string& name) = 0;
    virtual unsigned long long bytes_free(const Dir& dir) = 0;

    // Whether a new name must be one DOS could hold: a FAT drive's names are DOS names, a
    // host folder's are the host's.
    virtual bool dos_names() const = 0;
    // Whether `a` and `b` are one directory (a host folder reaches one by two ways
    // through a link).
    virtual bool same_directory(const Dir& a, const Dir& b) { return a == b; }
};

}  // namespace console
