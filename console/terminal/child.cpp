// See child.hpp.
#include "terminal/child.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace console {
namespace {

bool push_input(int fd, char byte) {
    return ::ioctl(fd, TIOCSTI, &byte) == 0;
}

}  // namespace

std::string program_directory() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

int shell_path(const std::string& directory, ShellPath& path) {
    if (directory.find(':') == std::string::npos) {
        path.entry = directory;
        return 0;
    }
    path.keep.reset(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!path.keep) return errno;
    // Read by the shell and what it starts, each in its own /proc/self: the descriptor
    // has the same number in all of them.
    path.entry = "/proc/self/fd/" + std::to_string(path.keep.get());
    return 0;
}

std::vector<std::string> child_environment(const std::string& first_on_path) {
    std::vector<std::string> env;
    std::string path;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        if (entry.starts_with("PATH="))
            path = entry.substr(5);
        else
            env.emplace_back(entry);
    }
    if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
    env.push_back("PATH=" + (first_on_path.empty() ? path : first_on_path + ":" + path));
    return env;
}

void give_back_unread(int fd, std::string_view unread) {
    if (unread.empty()) return;
    // Pushed input joins the end of the queue, so what already waits there is taken out
    // and put back behind.
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) != 0) queued = 0;
    if (!push_input(fd, unread[0])) return;
    std::string behind;
    char byte = 0;
    while (static_cast<int>(behind.size()) < queued && ::read(fd, &byte, 1) == 1)
        behind += byte;
    for (std::size_t i = 1; i < unread.size(); ++i)
        push_input(fd, unread[i]);
    for (char b : behind)
        push_input(fd, b);
}

}  // namespace console
