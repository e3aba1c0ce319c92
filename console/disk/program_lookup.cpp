// See program_lookup.hpp.
#include "disk/program_lookup.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "disk/case_fold.hpp"
#include "disk/host/dir_entries.hpp"
#include "disk/rules.hpp"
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
    for_each_entry(place.get(), [&](int, const DirEntry& e) { entries.emplace_back(e.name); });
    const std::string base = cp437_to_utf8(name);
    for (const char* suffix : {".exe", ".com", ""}) {
        const std::string wanted = base + suffix;
        // Only a file that can run counts, so a folder or a text of that name is passed by.
        std::vector<VolumeEntry> candidates;
        for (const auto& e : entries)
            if (equal_ignoring_case(e, wanted) && runnable(dir + "/" + e))
                candidates.emplace_back().name = e;
        if (const auto found = pick_by_case(std::move(candidates), wanted, std::string(name)))
            return dir + "/" + found->name;
    }
    return std::nullopt;
}

}  // namespace console
