// See listing.hpp.
#include "disk/listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "disk/case_fold.hpp"
#include "disk/dir_entries.hpp"
#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"
#include "disk/wildcard.hpp"
#include "text/cp437.hpp"
#include "text/printable.hpp"

namespace console {
namespace {

constexpr int column_gap = 2;

// Names live end to end in one string, entries are eight bytes: a hundred thousand
// entries cost a few megabytes, not a string allocation each.
struct Entry {
    std::uint32_t offset;
    std::uint16_t length;
    bool directory;
};

struct Entries {
    std::string names;
    std::vector<Entry> list;
    std::string_view name(const Entry& e) const { return {names.data() + e.offset, e.length}; }
};

bool plain_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

bool is_directory(int dir, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
    // Only where the file system does not say: a link is shown as what it is, a link.
    struct stat st {};
    return ::fstatat(dir, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

Entries collect(const EntrySource& source, std::string_view mask) {
    Entries entries;
    source([&](std::string_view shown, bool directory) {
        if (shown.empty() || shown.front() == '.') return;
        if (!mask.empty() && !matches_pattern(mask, shown)) return;
        entries.list.push_back({static_cast<std::uint32_t>(entries.names.size()),
                                static_cast<std::uint16_t>(shown.size()), directory});
        entries.names += shown;
    });
    return entries;
}

unsigned long long free_bytes(int dir, const std::string& subject) {
    struct statvfs vfs {};
    if (::fstatvfs(dir, &vfs) != 0) raise_host_error(errno, subject);
    return static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
}

}  // namespace

std::string listed_name(std::string_view host) {
    // Controls and broken UTF-8 by the rule every host text is shown by, then the
    // characters code page 437 lacks.
    std::string shown = plain_ascii(host) ? std::string(host) : utf8_to_cp437(printable(host));
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return c == '\\' || c == ':'; }, '?');
    return shown;
}

void write_entries(const EntrySource& source, std::string_view mask, const ListingRows& rows,
                   const std::function<unsigned long long()>& bytes_free,
                   const std::string& subject) {
    Entries entries = collect(source, mask);
    if (entries.list.empty()) throw DiskError(err::file_not_found, subject);
    std::sort(entries.list.begin(), entries.list.end(), [&](const Entry& a, const Entry& b) {
        return less_ignoring_case(entries.name(a), entries.name(b));
    });

    const int usable = rows.width - 1;
    int widest = 1;
    for (const Entry& e : entries.list)
        widest = std::max(widest, static_cast<int>(e.length) + (e.directory ? 1 : 0));
    widest = std::min(widest, usable);
    const int per_row = std::max(1, (usable + column_gap) / (widest + column_gap));

    std::string row;
    std::string shown;
    int in_row = 0;
    for (const Entry& e : entries.list) {
        shown.assign(entries.name(e));
        if (e.directory) shown += directory_mark;
        if (static_cast<int>(shown.size()) > widest) {
            // Too long for the screen: cut, and say so with the last character.
            shown.resize(static_cast<std::size_t>(widest));
            shown.back() = '>';
        }
        if (in_row > 0) row.append(static_cast<std::size_t>(column_gap), ' ');
        row += shown;
        if (++in_row < per_row && &e != &entries.list.back()) {
            row.append(static_cast<std::size_t>(widest) - shown.size(), ' ');
            continue;
        }
        rows.row(row);
        row.clear();
        in_row = 0;
    }
    rows.row(std::to_string(entries.list.size()) + " File(s)  " + std::to_string(bytes_free()) +
             " bytes free");
}

void write_listing(int dir, std::string_view mask, const ListingRows& rows,
                   const std::string& subject) {
    const EntrySource from_directory = [&](const std::function<ListedEntry>& each) {
        std::string shown;
        const int failure = for_each_entry(dir, [&](int fd, const dirent& entry) {
            const std::string_view host = entry.d_name;
            // Hidden on the host: not worth converting.
            if (host.empty() || host.front() == '.') return;
            shown = listed_name(host);
            each(shown, is_directory(fd, entry));
        });
        if (failure != 0) raise_host_error(failure, subject);
    };
    write_entries(
        from_directory, mask, rows, [&] { return free_bytes(dir, subject); }, subject);
}

}  // namespace console
