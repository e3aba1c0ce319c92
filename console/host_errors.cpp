// Placeholder until the errno table lands.
#include "host_errors.hpp"

#include <cerrno>

#include "disk_error.hpp"

namespace console {

int disk_error_for_errno(int errno_value, FailurePlace place) {
    if (errno_value == ENOENT)
        return place == FailurePlace::on_the_way ? err::path_not_found : err::file_not_found;
    return err::unmapped_failure;
}

}  // namespace console
