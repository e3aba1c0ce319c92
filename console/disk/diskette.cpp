// See diskette.hpp. Names are looked up here, in mdir's listings, by the same rules as on
// a directory drive; the tools then get each entry by its short name, which holds none of
// their pattern characters (`*`, `?`, `[`), so a typed name can never stand for more
// files than the one it names. Nothing is written before every check has passed.
#include "disk/diskette.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "disk/case_fold.hpp"
#include "disk/disk_error.hpp"
#include "disk/diskette_image.hpp"
#include "disk/host_errors.hpp"
#include "disk/mdir_output.hpp"
#include "disk/mtools.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

// A tool that changes the diskette says a few lines at most.
constexpr std::size_t message_bound = 1u << 20;

std::vector<std::string> joined(std::vector<std::string> dir, const std::string& name) {
    dir.push_back(name);
    return dir;
}

bool named(const DisketteEntry& entry, std::string_view name) {
    return equal_ignoring_case(entry.short_name, name) ||
           (!entry.long_name.empty() && equal_ignoring_case(entry.long_name, name));
}

// The entry of `dir` that `name` (UTF-8) names, by its long or its short name, the case of
// A-Z ignored: nothing when none does; an exact match wins over others; 64 when several
// do and none is exact.
const DisketteEntry* find(const DisketteDirectory& dir, std::string_view name,
                          const std::string& subject) {
    const DisketteEntry* found = nullptr;
    const DisketteEntry* exact = nullptr;
    int matches = 0;
    int exacts = 0;
    for (const auto& entry : dir.entries) {
        if (!named(entry, name)) continue;
        ++matches;
        found = &entry;
        if (entry.short_name == name || entry.long_name == name) {
            ++exacts;
            exact = &entry;
        }
    }
    if (matches <= 1) return found;
    if (exacts == 1) return exact;
    throw DiskError(err::bad_file_name, subject);
}

// The short names of the directories of `dirs`, from the root.
std::vector<std::string> resolve(const DisketteImage& image, const std::vector<std::string>& dirs) {
    std::vector<std::string> path;
    for (const auto& part : dirs) {
        const DisketteDirectory here = read_directory(image, path, true);
        const DisketteEntry* entry = find(here, cp437_to_utf8(part), image.subject);
        if (entry == nullptr || !entry->directory)
            throw DiskError(err::path_not_found, image.subject);
        path.push_back(entry->short_name);
    }
    return path;
}

struct Located {
    std::vector<std::string> dir;  // short names from the root
    DisketteDirectory listing;     // everything in it
};

Located locate(const DisketteImage& image, const TypedName& name) {
    Located at;
    at.dir = resolve(image, name.dirs);
    at.listing = read_directory(image, at.dir, true);
    return at;
}

// The entry `name`'s last part names, which must exist: 53 otherwise.
DisketteEntry existing(const DisketteImage& image, const Located& at, const TypedName& name) {
    const DisketteEntry* entry = find(at.listing, cp437_to_utf8(name.last), image.subject);
    if (entry == nullptr) throw DiskError(err::file_not_found, image.subject);
    return *entry;
}

// The tools take a name as a pattern, with their own case rules: on an odd diskette a
// short name could match a second entry, and a delete would take both. They are asked
// first what the name stands for.
void check_alone(const DisketteImage& image, const Located& at, const DisketteEntry& entry) {
    const DisketteDirectory seen = read_directory(image, joined(at.dir, entry.short_name), true);
    if (!entry.directory &&
        (seen.entries.size() != 1 || seen.entries.front().short_name != entry.short_name))
        throw DiskError(err::bad_file_name, image.subject);
}

// Raises 64 for a name the file system cannot hold, or that every DOS keeps for a device.
void check_new_name(std::string_view name, const std::string& subject) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\"<>|").find(c) != std::string_view::npos)
            throw DiskError(err::bad_file_name, subject);
    // Trailing dots and blanks are dropped from a name, as DOS did.
    std::string_view kept = name;
    while (!kept.empty() && (kept.back() == '.' || kept.back() == ' '))
        kept.remove_suffix(1);
    if (kept.empty()) throw DiskError(err::bad_file_name, subject);
    static constexpr std::array<std::string_view, 4> devices = {"con", "prn", "aux", "nul"};
    const bool numbered = kept.size() == 4 && kept[3] >= '1' && kept[3] <= '9' &&
                          (equal_ignoring_case(kept.substr(0, 3), "com") ||
                           equal_ignoring_case(kept.substr(0, 3), "lpt"));
    if (numbered || std::any_of(devices.begin(), devices.end(),
                                [&](std::string_view d) { return equal_ignoring_case(kept, d); }))
        throw DiskError(err::bad_file_name, subject);
}

// The number for a run of tools that change the diskette and failed.
int change_failure(const ProgramRun& run) {
    // mren gives up without a word when the new name is taken by its own rules.
    if (run.start_errno == 0 && run.status == 1 && run.errors.empty()) return err::file_exists;
    return mtools::failure_number(run);
}

// The change on the diskette itself before the command is over, as the diskette system
// wrote it: a diskette taken out of its drive next, or an image's stick unplugged, has it.
void settle(const UniqueFd& writable, const std::string& subject) {
    if (::fsync(writable.get()) != 0) raise_host_error(errno, subject);
}

void change(const UniqueFd& writable, std::vector<ProgramStep> steps, const std::string& subject) {
    const ProgramRun run = mtools::run(std::move(steps), writable.get(), message_bound);
    if (!run.ok()) throw DiskError(change_failure(run), subject);
    settle(writable, subject);
}

ProgramStep mren(const std::string& from, const std::string& to) {
    // Skip rather than replace a name taken; make up a new short name when only that clashes.
    return {"mren", {"-D", "sA", "-i", mtools::image, from, to}};
}

// A name for a moment's use, taken by nothing in `listing`.
std::string temporary_name(const DisketteDirectory& listing) {
    for (int n = 0;; ++n) {
        const std::string name = "~TWK" + std::to_string(n) + ".TMP";
        if (find(listing, name, {}) == nullptr) return name;
    }
}

// An existing file named by `name`, never a directory (75), the one entry its short name
// stands for.
struct FoundFile {
    DisketteImage image;
    Located at;
    DisketteEntry entry;
};

FoundFile find_file(const std::string& path, const TypedName& name, const std::string& subject) {
    FoundFile found{open_diskette(path, subject), {}, {}};
    found.at = locate(found.image, name);
    found.entry = existing(found.image, found.at, name);
    if (found.entry.directory) throw DiskError(err::path_access, subject);
    check_alone(found.image, found.at, found.entry);
    return found;
}

}  // namespace

UniqueFd diskette_open_input(const std::string& path, const TypedName& name,
                             const std::string& subject) {
    const auto [image, at, entry] = find_file(path, name, subject);
    // A file is never larger than the diskette that holds it.
    const ProgramRun run = mtools::run(
        {{"mtype", {"-i", mtools::image, mtools::path(joined(at.dir, entry.short_name))}}},
        image.fd.get(), std::max<unsigned long long>(image.bytes, 1));
    if (!run.ok()) throw DiskError(mtools::failure_number(run), subject);
    UniqueFd content(::memfd_create("diskette-file", MFD_CLOEXEC));
    if (!content || !write_all(content.get(), run.output) ||
        ::lseek(content.get(), 0, SEEK_SET) != 0)
        raise_host_error(errno, subject);
    return content;
}

void diskette_delete_file(const std::string& path, const TypedName& name,
                          const std::string& subject) {
    const auto [image, at, entry] = find_file(path, name, subject);
    const UniqueFd writable = open_for_writing(image);
    change(writable,
           {{"mdel", {"-i", mtools::image, mtools::path(joined(at.dir, entry.short_name))}}},
           subject);
}

void diskette_rename_file(const std::string& path, const TypedName& from, const TypedName& to,
                          const std::string& subject) {
    const DisketteImage image = open_diskette(path, subject);
    const Located source_at = locate(image, from);
    const DisketteEntry source = existing(image, source_at, from);
    const std::vector<std::string> target_dir = resolve(image, to.dirs);
    const bool same_dir = target_dir == source_at.dir;
    const DisketteDirectory target_listing =
        same_dir ? source_at.listing : read_directory(image, target_dir, true);
    const std::string target = cp437_to_utf8(to.last);
    check_new_name(target, subject);

    // Any entry the new name names counts as taken, except the file itself: that is a
    // change of case, which is allowed.
    bool itself = false;
    for (const auto& entry : target_listing.entries) {
        if (!named(entry, target)) continue;
        if (!(same_dir && entry.short_name == source.short_name))
            throw DiskError(err::file_exists, subject);
        itself = true;
    }
    // A rename to the very name it has changes nothing and replaces nothing.
    if (itself && target == source.shown()) return;
    check_alone(image, source_at, source);
    // By the tools' own rules the new name may still name something (a directory, which
    // they would move the file into): they are asked too.
    const std::string target_path = mtools::path(joined(target_dir, target));
    const ProgramRun seen = mtools::run({{"mdir", {"-a", "-i", mtools::image, target_path}}},
                                        image.fd.get(), listing_bound);
    if (seen.ok()) {
        const auto listing = parse_mdir(seen.output);
        const bool only_itself =
            itself && listing && listing->sections == 1 &&
            (source.directory || (listing->entries.size() == 1 &&
                                  listing->entries.front().short_name == source.short_name));
        if (!only_itself) throw DiskError(err::file_exists, subject);
    }

    const UniqueFd writable = open_for_writing(image);
    const std::string source_path = mtools::path(joined(source_at.dir, source.short_name));
    if (!itself) return change(writable, {mren(source_path, target_path)}, subject);
    // The tools refuse a name that differs only in case from the file's own: the file
    // goes through a name of the moment, both steps in one run that finishes even when
    // this program is ended between them.
    const std::string between =
        mtools::path(joined(source_at.dir, temporary_name(source_at.listing)));
    const ProgramRun run = mtools::run({mren(source_path, between), mren(between, target_path)},
                                       writable.get(), message_bound);
    if (run.ok()) return settle(writable, subject);
    if (run.succeeded == 1) {
        mtools::run({mren(between, mtools::path(joined(source_at.dir, source.shown())))},
                    writable.get(), message_bound);
        ::fsync(writable.get());
    }
    throw DiskError(change_failure(run), subject);
}

void diskette_list_files(const std::string& path, const TypedName& pattern, const ListingRows& rows,
                         const std::string& subject) {
    const DisketteImage image = open_diskette(path, subject);
    // As DOS's DIR did, hidden and system files are not listed.
    const DisketteDirectory listing = read_directory(image, resolve(image, pattern.dirs), false);
    const EntrySource source = [&](const std::function<ListedEntry>& each) {
        for (const auto& entry : listing.entries)
            each(listed_name(entry.shown()), entry.directory);
    };
    write_entries(
        source, pattern.last, rows, [&] { return listing.bytes_free; }, subject);
}

}  // namespace console
