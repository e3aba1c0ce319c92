// The disk rules, once for every kind of drive: a typed name (`B:..\DATA\REPORT.WKS`)
// split at the boundary into a drive and a path, the entry a name picks, the directories
// on the way, and what erase and rename may do. The services (disk.hpp) apply them and
// then make one call to the drive's Volume.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/drives.hpp"
#include "disk/volume.hpp"

namespace console {

struct TypedName {
    char drive = 0;  // 'A'-'Z' as typed, or 0 for the current drive
    // Directory parts beneath the drive's root, `.` and `..` already applied (a `..` at
    // the root stays there), in UTF-8 as the host names them. The current directory is
    // always the root, so a name with a leading separator and one without mean the same.
    std::vector<std::string> dirs;
    // The last component as typed, in UTF-8; empty when the name ends in a separator or
    // is a drive alone.
    std::string last;
    bool wildcard_on_the_way = false;  // a `*` or `?` in a directory part
};

// Splits `typed` (code page 437, as the field gives it) and makes each part UTF-8, the
// one conversion a typed name goes through; `\` and `/` both separate. Raises 64 for a
// NUL, a colon anywhere but after a leading drive letter, or a component longer than 255
// bytes on the host.
TypedName parse_typed_name(std::string_view typed);

// Raises 64 unless `name` names one file: no wildcard anywhere, a last component that is
// neither empty nor `.` nor `..`.
void require_one_file(const TypedName& name, const std::string& subject);

// The drive `name` is on: 68 for a letter that is no drive.
Drive drive_of(const DriveTable& drives, const TypedName& name, const std::string& subject);

// The drive a rename from `from` to `to` works on: 68 when either is no drive, 74 when
// they are two.
Drive drive_of_rename(const DriveTable& drives, const TypedName& from, const TypedName& to,
                      const std::string& subject);

// The entry of `candidates` (entries that `name` answers to, case ignored) that `name`
// picks: the one there is; else the one named exactly so; nothing when there is none.
// Raises 64 when several answer and not exactly one of them is exact.
std::optional<VolumeEntry> pick_by_case(std::vector<VolumeEntry> candidates, std::string_view name,
                                        const std::string& subject);

// The directory `dirs` (typed parts) name: 76 for a part that is missing or no directory.
Dir resolve_dirs(Volume& volume, const std::vector<std::string>& dirs, const std::string& subject);

// An existing entry and the directory holding it.
struct Found {
    Dir dir;
    VolumeEntry entry;
};

// What a service wants the entry a name picks to be.
enum class Wanted {
    entry,          // a file or a directory: what a rename moves
    file,           // no directory (75): a file to read
    erasable_file,  // a file, and not read-only (75): the DOS attribute, or on a host
                    // folder a mode with no write bit for its owner, whoever runs the program
};

// The entry `name` picks in the directory its parts name (resolve_dirs, pick_by_case),
// checked for what it is wanted for; nullopt when it picks none.
std::optional<Found> find_entry_if_there(Volume& volume, const TypedName& name, Wanted wanted,
                                         const std::string& subject);
// As find_entry_if_there, and 53 where that finds none.
Found find_entry(Volume& volume, const TypedName& name, Wanted wanted, const std::string& subject);

// Raises 64 for a new name DOS could not hold: a control character, one of `"<>|`,
// nothing but dots and blanks, or a name every DOS keeps for a device, with any
// extension.
void check_new_name(std::string_view name, const std::string& subject);
// Whether `name` is one a DOS keeps for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9),
// with or without an extension, in either case.
bool names_a_device(std::string_view name);

// What a rename from `from` to `to` on `volume` comes to, every check passed.
struct RenamePlan {
    Found source;
    Dir to_dir;
    std::string to_name;  // UTF-8
    bool changes = true;  // false for a rename to the very name it has
};

// Never onto an entry that is there (58), any that the new name answers to counting,
// except the source itself in its own directory: that is a change of case. A directory
// never into itself (75).
RenamePlan plan_rename(Volume& volume, const TypedName& from, const TypedName& to,
                       const std::string& subject);

}  // namespace console
