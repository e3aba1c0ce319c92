// See shell_environment.hpp.
#include "child/shell_environment.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sys/host_paths.hpp"

extern char** environ;

namespace console {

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
    if (path.empty()) path = default_search_path;
    env.push_back("PATH=" + (first_on_path.empty() ? path : first_on_path + ":" + path));
    return env;
}

}  // namespace console
