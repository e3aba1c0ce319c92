// See program_lookup.hpp.
#include "program_lookup.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "cp437.hpp"
#include "disk_error.hpp"

namespace console {
namespace {

// Finds a runnable file for a program name by reading the directory once and searching that list
// for each suffix in turn. An earlier suffix wins even when only its case differs: `Tool.EXE` is
// taken before an exact `tool.com`.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// stat follows symbolic links, so a link to an executable file counts, and one execute bit of the
// three is enough.
bool runnable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

}  // namespace

std::optional<std::string> find_program(std::string_view name, const std::string& dir) {
    std::vector<std::string> entries;
    {
        std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
        if (!d) return std::nullopt;
        while (dirent* e = ::readdir(d.get()))
            entries.emplace_back(e->d_name);
    }
    const std::string base = cp437_to_utf8(name);
    for (const char* suffix : {".exe", ".com", ""}) {
        const std::string wanted = base + suffix;
        const std::string exact = dir + "/" + wanted;
        for (const auto& e : entries)
            if (e == wanted && runnable(exact)) return exact;
        std::optional<std::string> found;
        for (const auto& e : entries) {
            if (e == wanted || !same_ignoring_case(e, wanted)) continue;
            const std::string path = dir + "/" + e;
            // Tested before the ambiguity check, so a directory `TOOL.EXE` beside a runnable
            // `Tool.exe` does not make `tool` ambiguous.
            if (!runnable(path)) continue;
            if (found) throw DiskError(err::bad_file_name, std::string(name));
            found = path;
        }
        if (found) return found;
    }
    return std::nullopt;
}

}  // namespace console
