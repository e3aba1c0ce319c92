// See rename_noreplace.hpp.
#include "disk/host/rename_noreplace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"

namespace console {

// One renameat2 call settles the rename where the file system supports the flag, and only EINVAL
// and ENOSYS pass the job to link_then_unlink. There the refusal to replace comes from linkat,
// which fails with EEXIST. Any other failure is raised as a DiskError.
void rename_noreplace(int from_dir, const std::string& from, int to_dir, const std::string& to,
                      const std::string& subject) {
    if (::renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return;
    const int e = errno;
    // EINVAL is also a directory moved into itself; the fallback answers that with 75.
    if (e == EINVAL || e == ENOSYS) return link_then_unlink(from_dir, from, to_dir, to, subject);
    raise_host_error(e, subject);
}

void link_then_unlink(int from_dir, const std::string& from, int to_dir, const std::string& to,
                      const std::string& subject) {
    struct stat st {};
    // The entry is examined without following it, so a symbolic link counts as not regular and
    // gets 75 below.
    if (::fstatat(from_dir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        raise_host_error(errno, subject);
    if (!S_ISREG(st.st_mode)) throw DiskError(err::path_access, subject);
    if (::linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0)
        raise_host_error(errno, subject);
    if (::unlinkat(from_dir, from.c_str(), 0) != 0) raise_host_error(errno, subject);
}

}  // namespace console
