// The one table from host failures (errno values) to the disk error numbers the
// programs tell apart.
#pragma once

#include <span>
#include <string>

namespace console {

// Where in a name the failure happened: a missing directory on the way to the last
// component (ENOENT there) is "path not found", a missing last component "file not
// found".
enum class FailurePlace { last_component, on_the_way };

// One row of the table. ENOENT's row holds its last-component number; on the way it
// is always 76.
struct ErrnoNumber {
    int errno_value;
    int number;
};

// The table itself, so that a test can walk it.
std::span<const ErrnoNumber> errno_table();

// The DiskError number for `errno_value`; 51 for any errno the table does not hold.
int disk_error_for_errno(int errno_value, FailurePlace place = FailurePlace::last_component);

// Raises the DiskError for `errno_value`, naming `subject`.
[[noreturn]] void raise_host_error(int errno_value, const std::string& subject,
                                   FailurePlace place = FailurePlace::last_component);

}  // namespace console
