// See rules.hpp.
#include "disk/rules.hpp"

#include <algorithm>
#include <array>

#include "disk/case_fold.hpp"
#include "disk/disk_error.hpp"
#include "disk/wildcard.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

// Turns a typed name into something a Volume can act on, and checks the rules for names on the
// way. parse_typed_name splits the text, drive_of or drive_of_rename settles the drive, and
// resolve_dirs walks the directory parts to a Dir of stored keys, in which find_entry looks up the
// last component. Both lookups pass what Volume::matching returns through pick_by_case, so case is
// decided in one way at every level. plan_rename combines these steps and only asks questions of
// the volume. A refusal is a thrown DiskError naming the subject, and nothing is kept between
// calls.
constexpr std::size_t max_host_component = 255;  // NAME_MAX of the host file systems

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

// `B:..\DATA\REPORT.WKS` gives drive 'B', then `..` finds no directory to drop, DATA becomes the
// one entry of dirs, and REPORT.WKS is last.
TypedName parse_typed_name(std::string_view typed) {
    const std::string subject(typed);
    if (typed.find('\0') != std::string_view::npos) throw DiskError(err::bad_file_name, subject);
    TypedName name;
    std::string_view rest = typed;
    if (rest.size() >= 2 && rest[1] == ':' && fold_case(rest[0]) >= 'a' &&
        fold_case(rest[0]) <= 'z') {
        // The test above leaves only 'a' to 'z' here, so taking 32 away gives the capital: 'b' is
        // 98 and becomes 66, 'B'.
        name.drive = static_cast<char>(fold_case(rest[0]) - 32);
        rest.remove_prefix(2);
    }
    // The drive's own colon is already removed, so `B:X:Y` and `1:X` both fail here.
    if (rest.find(':') != std::string_view::npos) throw DiskError(err::bad_file_name, subject);
    for (;;) {
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end]))
            ++end;
        std::string part = cp437_to_utf8(rest.substr(0, end));
        // Measured after the conversion, because one code page 437 byte can become two or three in
        // UTF-8: 128 accented letters of two bytes each make 256 and are refused.
        if (part.size() > max_host_component) throw DiskError(err::bad_file_name, subject);
        // With no separator left this is the last component, kept as typed: a wildcard, `.` or
        // `..` in it is left for the caller to judge.
        if (end == rest.size()) {
            name.last = std::move(part);
            return name;
        }
        rest.remove_prefix(end + 1);
        // Noted before `..` can drop the part again, so `A*\..\X` still counts as having a
        // wildcard on the way.
        if (has_wildcard(part)) name.wildcard_on_the_way = true;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!name.dirs.empty()) name.dirs.pop_back();
            continue;
        }
        name.dirs.push_back(std::move(part));
    }
}

void require_one_file(const TypedName& name, const std::string& subject) {
    if (name.wildcard_on_the_way || has_wildcard(name.last) || name.last.empty() ||
        name.last == "." || name.last == "..")
        throw DiskError(err::bad_file_name, subject);
}

Drive drive_of(const DriveTable& drives, const TypedName& name, const std::string& subject) {
    const auto drive = drives.drive(name.drive != 0 ? name.drive : drives.current());
    if (!drive) throw DiskError(err::device_unavailable, subject);
    return *drive;
}

Drive drive_of_rename(const DriveTable& drives, const TypedName& from, const TypedName& to,
                      const std::string& subject) {
    const char from_drive = from.drive != 0 ? from.drive : drives.current();
    const char to_drive = to.drive != 0 ? to.drive : drives.current();
    const auto drive = drives.drive(from_drive);
    // Both letters must be drives before they are compared, so an unknown one gives 68 and not 74.
    if (!drive || !drives.drive(to_drive)) throw DiskError(err::device_unavailable, subject);
    if (from_drive != to_drive) throw DiskError(err::rename_across_disks, subject);
    return *drive;
}

std::optional<VolumeEntry> pick_by_case(std::vector<VolumeEntry> candidates, std::string_view name,
                                        const std::string& subject) {
    if (candidates.empty()) return std::nullopt;
    if (candidates.size() == 1) return std::move(candidates.front());
    const auto exact = [&](const VolumeEntry& e) { return e.name == name || e.short_name == name; };
    const auto first = std::find_if(candidates.begin(), candidates.end(), exact);
    // Typed DATA against entries Data and DATA picks the second; typed data matches neither
    // exactly and raises 64. The second search starts past the first hit, so it must run only when
    // there is one.
    if (first == candidates.end() ||
        std::find_if(first + 1, candidates.end(), exact) != candidates.end())
        throw DiskError(err::bad_file_name, subject);
    return std::move(*first);
}

Dir resolve_dirs(Volume& volume, const std::vector<std::string>& dirs, const std::string& subject) {
    Dir at;
    for (const auto& part : dirs) {
        const auto entry = pick_by_case(volume.matching(at, part), part, subject);
        // A link is the drive's to follow: it refuses one that leaves the drive or leads
        // to no directory, with the same 76.
        if (!entry || !(entry->directory || entry->link))
            throw DiskError(err::path_not_found, subject);
        // The stored key goes in, not the typed spelling, so that plan_rename can compare
        // directories part by part.
        at.push_back(entry->key());
    }
    return at;
}

// Only a missing last component gives nullopt; a missing directory on the way has already raised
// 76 in resolve_dirs.
std::optional<Found> find_entry_if_there(Volume& volume, const TypedName& name, Wanted wanted,
                                         const std::string& subject) {
    Found found;
    found.dir = resolve_dirs(volume, name.dirs, subject);
    auto entry = pick_by_case(volume.matching(found.dir, name.last), name.last, subject);
    if (!entry) return std::nullopt;
    if (wanted != Wanted::entry && entry->directory) throw DiskError(err::path_access, subject);
    if (wanted == Wanted::erasable_file && entry->read_only)
        throw DiskError(err::path_access, subject);
    found.entry = std::move(*entry);
    return found;
}

Found find_entry(Volume& volume, const TypedName& name, Wanted wanted, const std::string& subject) {
    auto found = find_entry_if_there(volume, name, wanted, subject);
    if (!found) throw DiskError(err::file_not_found, subject);
    return std::move(*found);
}

void check_new_name(std::string_view name, const std::string& subject) {
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("\"<>|").find(c) != std::string_view::npos)
            throw DiskError(err::bad_file_name, subject);
    // Trailing dots and blanks are dropped from a name, as DOS did.
    std::string_view kept = name;
    while (!kept.empty() && (kept.back() == '.' || kept.back() == ' '))
        kept.remove_suffix(1);
    // The trimmed view serves this test alone, and the caller's name keeps its trailing dots and
    // blanks. A name such as `. .` trims to nothing and is refused.
    if (kept.empty() || names_a_device(kept)) throw DiskError(err::bad_file_name, subject);
}

bool names_a_device(std::string_view name) {
    // DOS took a device name with any extension for the device: CON.TXT is CON, and so
    // is "CON .TXT", the blanks before a dot dropped.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && (base.back() == ' ' || base.back() == '.'))
        base.remove_suffix(1);
    static constexpr std::array<std::string_view, 4> devices = {"con", "prn", "aux", "nul"};
    // The length is tested first so that base[3] exists. COM1 and LPT9 pass; COM0 and COM10 do
    // not.
    const bool numbered = base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
                          (equal_ignoring_case(base.substr(0, 3), "com") ||
                           equal_ignoring_case(base.substr(0, 3), "lpt"));
    return numbered || std::any_of(devices.begin(), devices.end(), [&](std::string_view d) {
               return equal_ignoring_case(base, d);
           });
}

RenamePlan plan_rename(Volume& volume, const TypedName& from, const TypedName& to,
                       const std::string& subject) {
    RenamePlan plan;
    plan.source = find_entry(volume, from, Wanted::entry, subject);
    plan.to_dir = resolve_dirs(volume, to.dirs, subject);
    plan.to_name = to.last;
    // A device name is the device on every drive, as on the diskette system; the rest of
    // what DOS names may hold only binds a drive whose names are DOS names.
    if (volume.dos_names()) check_new_name(plan.to_name, subject);
    if (names_a_device(plan.to_name)) throw DiskError(err::bad_file_name, subject);
    const bool same_dir = volume.same_directory(plan.source.dir, plan.to_dir);
    bool itself = false;
    for (const auto& taken : volume.matching(plan.to_dir, plan.to_name)) {
        // Renaming readme to README in its own directory finds the source itself under the new
        // name, which must not count as taken.
        if (!(same_dir && taken.key() == plan.source.entry.key()))
            throw DiskError(err::file_exists, subject);
        itself = true;
    }
    // A directory cannot be put inside itself.
    Dir inside = plan.source.dir;
    inside.push_back(plan.source.entry.key());
    // The target lies inside the source when its path starts with the source's: moving A\B to
    // A\B\C is refused, to A\D is not. The size test keeps std::equal from reading past the end of
    // a shorter to_dir.
    if (plan.source.entry.directory && plan.to_dir.size() >= inside.size() &&
        std::equal(inside.begin(), inside.end(), plan.to_dir.begin()))
        throw DiskError(err::path_access, subject);
    // A rename to the very name it has changes nothing and replaces nothing.
    plan.changes = !(itself && plan.to_name == plan.source.entry.name);
    return plan;
}

}  // namespace console
