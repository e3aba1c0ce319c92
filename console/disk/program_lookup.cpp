// See program_lookup.hpp.
#include "disk/program_lookup.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "disk/case_fold.hpp"
#include "disk/dir_entries.hpp"
#include "disk/disk_error.hpp"
#include "sys/fd.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

bool runnable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

std::optional<std::string> find_program(std::string_view name, const std::string& dir) {
    std::vector<std::string> entries;
    const UniqueFd place(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!place) return std::nullopt;
    // A directory that cannot be read holds no program to find.
    for_each_entry(place.get(), [&](int, const dirent& e) { entries.emplace_back(e.d_name); });
    const std::string base = cp437_to_utf8(name);
    for (const char* suffix : {".exe", ".com", ""}) {
        const std::string wanted = base + suffix;
        const std::string exact = dir + "/" + wanted;
        for (const auto& e : entries)
            if (e == wanted && runnable(exact)) return exact;
        std::optional<std::string> found;
        for (const auto& e : entries) {
            if (e == wanted || !equal_ignoring_case(e, wanted)) continue;
            const std::string path = dir + "/" + e;
            if (!runnable(path)) continue;
            if (found) throw DiskError(err::bad_file_name, std::string(name));
            found = path;
        }
        if (found) return found;
    }
    return std::nullopt;
}

}  // namespace console
