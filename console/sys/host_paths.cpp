// See host_paths.hpp.
#include "sys/host_paths.hpp"

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace console {

std::string search_path() {
    const char* path = std::getenv("PATH");
    return path != nullptr && *path != '\0' ? path : default_search_path;
}

std::string xdg_base_dir(const char* variable, const char* under_home) {
    const auto absolute = [](const char* path) { return path != nullptr && path[0] == '/'; };
    // A relative or empty value counts as unset, so the home directory is tried next.
    if (const char* set = std::getenv(variable); absolute(set)) return set;
    const char* home = std::getenv("HOME");
    if (!absolute(home)) {
        const passwd* user = ::getpwuid(::getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    if (!absolute(home)) return "";
    std::string base = home;
    // Trailing slashes go, so "/home/ann/" with "/.local/share" gives "/home/ann/.local/share";
    // the size test keeps the last character of "/".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // With a home of "/", an empty base gives "/.local/share" instead of "//.local/share".
    if (base == "/") base.clear();
    return base + under_home;
}

std::string executable_path() {
    char buffer[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string program_directory() {
    const std::string path = executable_path();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // A slash at 0 means the executable is in the root, where substr would give an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace console
