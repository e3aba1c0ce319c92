// See names.hpp.
#include "disk/names.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "disk/beneath.hpp"
#include "disk/case_fold.hpp"
#include "disk/dir_entries.hpp"
#include "disk/disk_error.hpp"
#include "disk/wildcard.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

// Turns typed text into an open directory in two steps. parse_typed_name works on the text alone,
// and open_place then walks the directory parts down from the drive's root, matching each one
// through find_entry. Parts stay in code page 437 until they are converted to UTF-8 to be compared
// with host names.
constexpr std::size_t max_host_component = 255;  // NAME_MAX of the host file systems

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// The length is measured after conversion because one code page 437 byte can take two or three in
// UTF-8: 128 letters é become 256 bytes and are refused.
void check_component(std::string_view part, std::string_view typed) {
    if (cp437_to_utf8(part).size() > max_host_component)
        throw DiskError(err::bad_file_name, std::string(typed));
}

}  // namespace

TypedName parse_typed_name(std::string_view typed) {
    const std::string subject(typed);
    if (typed.find('\0') != std::string_view::npos) throw DiskError(err::bad_file_name, subject);
    TypedName name;
    std::string_view rest = typed;
    if (rest.size() >= 2 && rest[1] == ':' && fold_case(rest[0]) >= 'a' &&
        fold_case(rest[0]) <= 'z') {
        // The folded letter is lower case, so taking 32 away gives the capital: 'b' is 98, and 66
        // is 'B'.
        name.drive = static_cast<char>(fold_case(rest[0]) - 32);
        rest.remove_prefix(2);
    }
    if (rest.find(':') != std::string_view::npos) throw DiskError(err::bad_file_name, subject);
    for (;;) {
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end]))
            ++end;
        const std::string_view part = rest.substr(0, end);
        check_component(part, typed);
        // What follows the last separator is stored unexamined, so a final ".." stays in last and
        // is not applied. "B:..\DATA\REPORT.WKS" gives drive B, dirs holding DATA, and last
        // REPORT.WKS.
        if (end == rest.size()) {
            name.last = std::string(part);
            return name;
        }
        rest.remove_prefix(end + 1);
        // Set before ".." is applied, so "A*\..\X" stays marked although its dirs end up empty.
        if (has_wildcard(part)) name.wildcard_on_the_way = true;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!name.dirs.empty()) name.dirs.pop_back();
            continue;
        }
        name.dirs.emplace_back(part);
    }
}

void require_one_file(const TypedName& name, const std::string& subject) {
    if (name.wildcard_on_the_way || has_wildcard(name.last) || name.last.empty() ||
        name.last == "." || name.last == "..")
        throw DiskError(err::bad_file_name, subject);
}

std::vector<std::string> case_variants(int dir, const std::string& host_name,
                                       const std::string& subject, FailurePlace place) {
    std::vector<std::string> found;
    const int failure = for_each_entry(dir, [&](int, const dirent& entry) {
        if (equal_ignoring_case(entry.d_name, host_name)) found.emplace_back(entry.d_name);
    });
    if (failure != 0) raise_host_error(failure, subject, place);
    return found;
}

std::optional<std::string> find_entry(int dir, const std::string& host_name,
                                      const std::string& subject, FailurePlace place) {
    struct stat st {};
    // An exact match wins without reading the directory. With "data" and "DATA" both stored,
    // typing DATA finds DATA, while Data finds two variants and raises 64. Links are not followed,
    // so a dangling one still counts as an entry.
    if (::fstatat(dir, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return host_name;
    if (errno != ENOENT) raise_host_error(errno, subject, place);
    auto variants = case_variants(dir, host_name, subject, place);
    if (variants.empty()) return std::nullopt;
    if (variants.size() > 1) throw DiskError(err::bad_file_name, subject);
    return std::move(variants.front());
}

Place open_place(const DriveTable& drives, const TypedName& name, const std::string& subject) {
    Place place;
    place.drive = name.drive != 0 ? name.drive : drives.current();
    const auto root_path = drives.root(place.drive);
    if (!root_path) throw DiskError(err::device_unavailable, subject);
    UniqueFd root(::open(root_path->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
        // The drive was there at start; its directory gone is a diskette taken out.
        if (errno == ENOENT || errno == ENOTDIR) throw DiskError(err::disk_not_ready, subject);
        raise_host_error(errno, subject);
    }
    std::string prefix;
    // A duplicate, because here is replaced at each level while root must stay open for the next
    // open_beneath. With no directory parts, it is the result itself.
    UniqueFd here(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
    if (!here) raise_host_error(errno, subject);
    for (const auto& dir : name.dirs) {
        const auto actual =
            find_entry(here.get(), cp437_to_utf8(dir), subject, FailurePlace::on_the_way);
        if (!actual) throw DiskError(err::path_not_found, subject);
        if (!prefix.empty()) prefix += '/';
        // The path is built from the names as stored, not as typed, since the host may tell cases
        // apart.
        prefix += *actual;
        // From the root each time, so that a link to elsewhere in the drive is fine and
        // only one that leaves it is refused.
        here.reset(open_beneath(root.get(), prefix, O_PATH | O_DIRECTORY));
        if (!here) {
            const int e = errno;
            // ENOENT can still come after find_entry succeeded, for a dangling link or an entry
            // removed meanwhile; ENOTDIR means the part is not a directory.
            if (e == EXDEV || e == ELOOP || e == ENOENT || e == ENOTDIR)
                throw DiskError(err::path_not_found, subject);
            raise_host_error(e, subject, FailurePlace::on_the_way);
        }
    }
    place.dir = std::move(here);
    return place;
}

}  // namespace console
