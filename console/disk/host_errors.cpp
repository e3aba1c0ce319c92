// The errno table, kept as data in one place so the numbers a user sees for a host
// failure are decided here and nowhere else.
#include "disk/host_errors.hpp"

#include <cerrno>
#include <iterator>

#include "disk/disk_error.hpp"

namespace console {
namespace {

constexpr ErrnoNumber table[] = {
    {ENOENT, err::file_not_found},  // on the way: path not found, see disk_error_for_errno
    {ENOTDIR, err::path_not_found},
    {ELOOP, err::path_not_found},  // a loop of symbolic links leads nowhere
    {EEXIST, err::file_exists},
    {ENOTEMPTY, err::file_exists},  // only a rename onto a filled directory says this
    {ENAMETOOLONG, err::bad_file_name},
    {EILSEQ, err::bad_file_name},  // a name the host file system cannot store
    {EACCES, err::permission_denied},
    {EPERM, err::permission_denied},
    {EROFS, err::permission_denied},
    {EISDIR, err::path_access},
    {EBUSY, err::path_access},
    {ETXTBSY, err::path_access},
    {ENOMEDIUM, err::disk_not_ready},
    {EMEDIUMTYPE, err::disk_media},
    {EUCLEAN, err::disk_media},  // a damaged file system: the diskette is bad
    {EIO, err::device_io},
    {ENOSPC, err::disk_full},
    {EDQUOT, err::disk_full},
    {EXDEV, err::rename_across_disks},
};

}  // namespace

std::span<const ErrnoNumber> errno_table() {
    return table;
}

int disk_error_for_errno(int errno_value, FailurePlace place) {
    if (errno_value == ENOENT && place == FailurePlace::on_the_way) return err::path_not_found;
    for (const auto& row : table)
        if (row.errno_value == errno_value) return row.number;
    return err::unmapped_failure;
}

void raise_host_error(int errno_value, const std::string& subject, FailurePlace place) {
    throw DiskError(disk_error_for_errno(errno_value, place), subject);
}

}  // namespace console
