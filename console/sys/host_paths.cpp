// See host_paths.hpp.
#include "sys/host_paths.hpp"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>

namespace console {

// Asks the environment and /proc afresh on each call; nothing is cached.
std::string search_path() {
    const char* path = std::getenv("PATH");
    return path != nullptr && *path != '\0' ? path : default_search_path;
}

std::string executable_path() {
    char buffer[PATH_MAX];
    // readlink writes no terminating null, so n gives the length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string program_directory() {
    const std::string path = executable_path();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/tool" has its slash at 0, where substr would give the "" that means failure.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace console
