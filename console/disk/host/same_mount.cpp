// See same_mount.hpp.
#include "disk/host/same_mount.hpp"

#include <fcntl.h>
#include <sys/stat.h>

namespace console {

bool on_one_mount(int a, int b) {
    struct statx sa {
    }, sb{};
    // statx can succeed without supplying the mount id, so the masks are checked: two unfilled
    // ids, both zero, would compare equal.
    if (::statx(a, "", AT_EMPTY_PATH, STATX_MNT_ID, &sa) == 0 &&
        ::statx(b, "", AT_EMPTY_PATH, STATX_MNT_ID, &sb) == 0 && (sa.stx_mask & STATX_MNT_ID) &&
        (sb.stx_mask & STATX_MNT_ID))
        return sa.stx_mnt_id == sb.stx_mnt_id;
    // By device, bind mounts of one file system look like one mount; a failed fstat gives false,
    // so callers leave the directory alone.
    struct stat da {
    }, db{};
    return ::fstat(a, &da) == 0 && ::fstat(b, &db) == 0 && da.st_dev == db.st_dev;
}

}  // namespace console
