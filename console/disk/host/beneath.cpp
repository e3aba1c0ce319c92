// See beneath.hpp.
#include "disk/host/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "sys/fd.hpp"

namespace console {
namespace {

// Asked once: whether openat2 works at all here. A kernel without it says ENOSYS, and
// some sandboxes refuse unknown system calls with EPERM; either way the walk serves.
bool kernel_has_openat2() {
    static const bool has = [] {
        open_how how{};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
        if (fd < 0) return errno != ENOSYS && errno != EPERM;
        ::close(static_cast<int>(fd));
        return true;
    }();
    return has;
}

// Appends the components of `path` in reverse, so that the back is the next to walk.
void push_components(std::vector<std::string>& todo, std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    todo.insert(todo.end(), parts.rbegin(), parts.rend());
}

}  // namespace

int open_beneath(int root, std::string_view path, int flags) {
    if (!kernel_has_openat2()) return open_beneath_by_walk(root, path, flags);
    const std::string text = path.empty() ? std::string(".") : std::string(path);
    open_how how{};
    how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    // EAGAIN means a rename elsewhere raced the lookup; the kernel asks us to retry.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const long fd = ::syscall(SYS_openat2, root, text.c_str(), &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        if (errno != EAGAIN) break;
    }
    return -1;
}

int open_beneath_by_walk(int root, std::string_view path, int flags) {
    // Each directory entered, so that a `..` from a link's text goes back where the walk
    // came from and never above `root`.
    std::vector<UniqueFd> entered;
    std::vector<std::string> todo;
    push_components(todo, path);
    int links = 0;
    auto here = [&] { return entered.empty() ? root : entered.back().get(); };
    while (!todo.empty()) {
        const std::string part = std::move(todo.back());
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            if (entered.empty()) {
                errno = EXDEV;
                return -1;
            }
            entered.pop_back();
            continue;
        }
        struct stat st {};
        if (::fstatat(here(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
        if (S_ISLNK(st.st_mode)) {
            if (++links > 40) {
                errno = ELOOP;
                return -1;
            }
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(here(), part.c_str(), target, sizeof target);
            if (length < 0) return -1;
            if (length == 0 || static_cast<std::size_t>(length) == sizeof target) {
                errno = ENOENT;
                return -1;
            }
            if (target[0] == '/') {
                errno = EXDEV;
                return -1;
            }
            push_components(todo, std::string_view(target, static_cast<std::size_t>(length)));
            continue;
        }
        // O_NOFOLLOW: should the entry turn into a link after the check, fail, not follow.
        if (todo.empty()) return ::openat(here(), part.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
        const int fd =
            ::openat(here(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        entered.emplace_back(fd);
    }
    return ::openat(here(), ".", flags | O_CLOEXEC);
}

}  // namespace console
