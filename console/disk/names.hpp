// Typed names: splitting a name as a diskette user types it (`B:..\DATA\REPORT.WKS`)
// and finding it beneath its drive's root, the case of A-Z ignored at every level.
// Apart from the disk services so that every service resolves names the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/drives.hpp"
#include "disk/host_errors.hpp"
#include "sys/fd.hpp"

namespace console {

struct TypedName {
    char drive = 0;  // 'A'-'Z' as typed, or 0 for the current drive
    // Directory parts beneath the drive's root, `.` and `..` already applied (a `..` at
    // the root stays there), in code page 437. The current directory is always the
    // root, so a name with a leading separator and one without mean the same.
    std::vector<std::string> dirs;
    // The last component as typed, in code page 437; empty when the name ends in a
    // separator or is a drive alone.
    std::string last;
    bool wildcard_on_the_way = false;  // a `*` or `?` in a directory part
};

// Splits `typed`; `\` and `/` both separate. Raises 64 for a NUL, a colon anywhere but
// after a leading drive letter, or a component longer than 255 bytes on the host.
TypedName parse_typed_name(std::string_view typed);

// Raises 64 unless `name` names one file: no wildcard anywhere, a last component that is
// neither empty nor `.` nor `..`.
void require_one_file(const TypedName& name, const std::string& subject);

// The directory that holds a typed name's last component.
struct Place {
    UniqueFd dir;  // opened O_PATH beneath the drive's root
    char drive = 'C';
};

// Opens the directory of `name`'s last component. Raises 68 for a letter that is not a
// drive, 71 when the drive's directory has gone, 76 for a directory part that is missing,
// not a directory, or reached by a symbolic link that leaves the drive.
Place open_place(const DriveTable& drives, const TypedName& name, const std::string& subject);

// The host name in `dir` for `host_name`: itself when it exists, else the one entry that
// differs from it only in the case of A-Z; nothing when there is none. Raises 64 when two
// or more differ only in case and none is exact.
std::optional<std::string> find_entry(int dir, const std::string& host_name,
                                      const std::string& subject, FailurePlace place);

// Every entry of `dir` equal to `host_name` ignoring the case of A-Z, itself included.
std::vector<std::string> case_variants(int dir, const std::string& host_name,
                                       const std::string& subject, FailurePlace place);

}  // namespace console
