// The one table from host failures (errno values) to the disk error numbers the
// programs tell apart.
#pragma once

namespace console {

// Where in a name the failure happened: a missing directory on the way to the last
// component (ENOENT there) is "path not found", a missing last component "file not
// found".
enum class FailurePlace { last_component, on_the_way };

// The DiskError number for `errno_value`; 51 for any errno the table does not hold.
int disk_error_for_errno(int errno_value, FailurePlace place = FailurePlace::last_component);

}  // namespace console
