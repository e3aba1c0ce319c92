// See own_mounts.hpp. The child answers through a pipe; "skip: " starts a reason.
#include "own_mounts.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {
namespace {

// Forks a child that enters its own mount namespace, makes the mounts, runs the action and sends
// one text back through a pipe, which the parent turns into a result or a reason for skipping.
bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    const bool ok =
        fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    return ok;
}

}  // namespace

std::optional<std::string> in_own_mounts(const std::function<bool()>& mount_places,
                                         const std::function<std::string()>& act,
                                         std::string& why) {
    int link[2];
    if (::pipe(link) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    // Taken before the child unshares, since inside a new user namespace without mappings getuid
    // and getgid no longer give these ids.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(link[0]);
        // Leaves by _exit, so the child never returns into the test runner or runs its exit
        // handlers.
        auto say = [&](const std::string& text) {
            [[maybe_unused]] auto n = ::write(link[1], text.data(), text.size());
            ::_exit(0);
        };
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                say(std::string("skip: no mount namespace: ") + std::strerror(errno));
            // The kernel refuses an unprivileged gid_map write until setgroups is denied, so this
            // comes first.
            write_file("/proc/self/setgroups", "deny");
            if (!write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
                say("skip: cannot map the user namespace");
        }
        // Mounts made private first, or new ones could propagate back to the parent namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mount_places())
            say(std::string("skip: cannot mount: ") + std::strerror(errno));
        say(act());
    }
    ::close(link[1]);
    std::string answer;
    char buffer[256];
    // Ends only when every write end is closed, hence the parent's own close above. Reading before
    // waitpid keeps a child with a long answer from blocking on a full pipe.
    for (ssize_t n; (n = ::read(link[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(link[0]);
    ::waitpid(pid, nullptr, 0);
    if (answer.rfind("skip: ", 0) == 0) {
        why = answer.substr(6);
        return std::nullopt;
    }
    return answer;
}

}  // namespace testing_support
