// See fat_volume.hpp.
#include "disk/fat/fat_volume.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "disk/case_fold.hpp"
#include "disk/disk_error.hpp"
#include "disk/fat/fat_lock.hpp"
#include "disk/fat/fat_soundness.hpp"
#include "disk/fat/mtools.hpp"
#include "disk/host_errors.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

// A tool that changes the diskette says a few lines at most.
constexpr std::size_t message_bound = 1u << 20;

constexpr std::uint8_t lower_case_base = 0x08;
constexpr std::uint8_t lower_case_extension = 0x10;

std::string short_name_of(const fat::Entry& e) {
    return cp437_to_utf8(e.short_name);
}

// The name the entry shows beside DOS: its long name, else its 8.3 name in the case its
// flags give (as later systems and the tools show it).
std::string shown_name(const fat::Entry& e) {
    if (!e.long_name.empty()) return e.long_name;
    std::string name = e.short_name;
    const auto dot = name.find('.');
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool extension = dot != std::string::npos && i > dot;
        if ((e.case_flags & (extension ? lower_case_extension : lower_case_base)) != 0)
            name[i] = fold_case(name[i]);
    }
    return cp437_to_utf8(name);
}

// An entry a directory holds for the rules: "." and ".." and the volume label are none.
bool is_entry(const fat::Entry& e) {
    return !e.dot() && !e.volume_label();
}

VolumeEntry entry_of(const fat::Entry& e) {
    VolumeEntry entry;
    entry.name = shown_name(e);
    entry.short_name = short_name_of(e);
    entry.directory = e.directory();
    entry.read_only = e.read_only();
    return entry;
}

// The entry of `d` whose 8.3 name is `key`, or -1.
int find_entry(const fat::Directory& d, const std::string& key) {
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        if (is_entry(d.entries[i]) && short_name_of(d.entries[i]) == key)
            return static_cast<int>(i);
    return -1;
}

// The directory `dir` (8.3 names from the root) in `c`: 76 when one is not there.
int find_directory(const fat::Contents& c, const Dir& dir, const std::string& subject) {
    int at = 0;
    for (const auto& key : dir) {
        const int e = find_entry(c.directories[static_cast<std::size_t>(at)], key);
        if (e < 0 || !c.directories[static_cast<std::size_t>(at)]
                          .entries[static_cast<std::size_t>(e)]
                          .directory())
            throw DiskError(err::path_not_found, subject);
        at = c.directory_of(at, e);
        if (at < 0) throw DiskError(err::path_not_found, subject);
    }
    return at;
}

std::u32string characters(std::string_view utf8) {
    std::u32string out;
    while (!utf8.empty()) {
        char32_t c = 0;
        const int n = decode_utf8(utf8, c);
        if (n <= 0) {
            out.push_back(0xFFFD);
            utf8.remove_prefix(1);
            continue;
        }
        out.push_back(c);
        utf8.remove_prefix(static_cast<std::size_t>(n));
    }
    return out;
}

// Whether the tools, which take a name as a pattern over long and 8.3 names alike with
// case rules of their own beyond A-Z, could take `a` for `b`: when they are equal but for
// the case of A-Z, or of as many characters differing only where both hold one beyond
// ASCII.
bool tools_could_confuse(std::string_view a, std::string_view b) {
    if (equal_ignoring_case(a, b)) return true;
    const std::u32string x = characters(a), y = characters(b);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        if ((x[i] < 0x80) != (y[i] < 0x80)) return false;
        if (x[i] < 0x80 && fold_case(static_cast<char>(x[i])) != fold_case(static_cast<char>(y[i])))
            return false;
    }
    return true;
}

// Whether `name` could be taken by the tools for an entry of `d` other than entry `self`.
bool taken_by_another(const fat::Directory& d, const std::string& name, int self) {
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const fat::Entry& e = d.entries[i];
        if (static_cast<int>(i) == self || !is_entry(e)) continue;
        if (tools_could_confuse(name, short_name_of(e)) || tools_could_confuse(name, shown_name(e)))
            return true;
    }
    return false;
}

// The entry keyed `key` in `dir` as it is now: 53 when it is gone. Every 8.3 name on the
// way to it, and its own, must name nothing else to the tools (64), so that what they are
// told reaches that entry alone.
struct Place {
    int dir = 0;
    int entry = 0;
};
Place find_alone(const fat::Contents& c, const Dir& dir, const std::string& key,
                 const std::string& subject) {
    int at = 0;
    for (const auto& part : dir) {
        const auto& d = c.directories[static_cast<std::size_t>(at)];
        const int e = find_entry(d, part);
        if (e < 0) throw DiskError(err::path_not_found, subject);
        if (taken_by_another(d, part, e)) throw DiskError(err::bad_file_name, subject);
        at = c.directory_of(at, e);
        if (at < 0) throw DiskError(err::path_not_found, subject);
    }
    const auto& d = c.directories[static_cast<std::size_t>(at)];
    const int e = find_entry(d, key);
    if (e < 0) throw DiskError(err::file_not_found, subject);
    if (taken_by_another(d, key, e)) throw DiskError(err::bad_file_name, subject);
    return {at, e};
}

// The file system as it is while the change holds its locks: 72 unless it is sound.
fat::Contents read_sound(const UniqueFd& writable, const std::string& subject) {
    fat::Contents now = fat::read_fat_image(writable.get(), subject);
    if (!fat::check_soundness(now).empty()) throw DiskError(err::disk_media, subject);
    return now;
}

// The tools' name of `name` in `dir`.
std::string tools_path(Dir dir, const std::string& name) {
    dir.push_back(name);
    return mtools::path(dir);
}

// The number for a run of tools that change the diskette and failed.
int change_failure(const ProgramRun& run) {
    // mren gives up without a word when the new name is taken by its own rules.
    if (run.start_errno == 0 && run.status == 1 && run.errors.empty()) return err::file_exists;
    return mtools::failure_number(run);
}

// The change on the diskette itself before the command is over, as the diskette system
// wrote it: a diskette taken out of its drive next, or an image's stick unplugged, has it.
void flush_to_diskette(const UniqueFd& writable, const std::string& subject) {
    if (::fdatasync(writable.get()) != 0) raise_host_error(errno, subject);
}

ProgramStep mren(const std::string& from, const std::string& to) {
    // Skip rather than replace a name taken; make up a new short name when only that clashes.
    return {"mren", {"-D", "sA", "-i", mtools::image, from, to}};
}

// The case flags that make the 8.3 name `short_name` show as `typed`, the same name in
// other letters: each part all in capitals or all in small letters. Nothing when a part
// mixes them, which only a long name can show.
std::optional<std::uint8_t> case_flags_for(std::string_view short_name, std::string_view typed) {
    if (typed.size() != short_name.size()) return std::nullopt;
    std::uint8_t flags = 0;
    bool upper = false, lower = false, extension = false;
    const auto close_part = [&]() -> bool {
        if (upper && lower) return false;
        if (lower) flags |= extension ? lower_case_extension : lower_case_base;
        upper = lower = false;
        return true;
    };
    for (const char c : typed) {
        if (c == '.') {
            if (!close_part()) return std::nullopt;
            extension = true;
        }
        upper |= c >= 'A' && c <= 'Z';
        lower |= c >= 'a' && c <= 'z';
    }
    if (!close_part()) return std::nullopt;
    return flags;
}

// Writes the case flags that make `record` show as `typed` (the same 8.3 name in other
// letters), where no long name is needed for it; false where one is.
bool write_case_flags(const UniqueFd& writable, const fat::Entry& record, const std::string& typed,
                      const std::string& subject) {
    if (!record.long_name.empty()) return false;
    const auto flags = case_flags_for(short_name_of(record), typed);
    if (!flags) return false;
    const auto byte = static_cast<std::uint8_t>(
        (record.case_flags & ~(lower_case_base | lower_case_extension)) | *flags);
    if (byte == record.case_flags) return true;
    if (::pwrite(writable.get(), &byte, 1, static_cast<off_t>(record.offset + 12)) != 1)
        raise_host_error(errno, subject);
    return true;
}

// A name for a moment's use, taken by nothing in `d`.
std::string temporary_name(const fat::Directory& d) {
    for (int n = 0;; ++n) {
        const std::string name = "~TWK" + std::to_string(n) + ".TMP";
        if (!taken_by_another(d, name, -1)) return name;
    }
}

}  // namespace

FatVolume::FatVolume(const std::string& path, std::string subject)
    : image_(open_diskette(path, subject)) {}

const fat::Contents& FatVolume::contents() {
    if (!contents_) contents_ = fat::read_fat_image(image_.fd.get(), image_.subject);
    return *contents_;
}

void FatVolume::list(const Dir& dir, const EntryVisitor& each) {
    const fat::Contents& c = contents();
    // As DOS's DIR did: the 8.3 names, hidden and system files left out.
    for (const fat::Entry& e :
         c.directories[static_cast<std::size_t>(find_directory(c, dir, image_.subject))].entries) {
        if (!is_entry(e) || e.hidden() || e.system()) continue;
        VolumeEntry entry = entry_of(e);
        entry.name = entry.short_name;
        each(entry);
    }
}

unsigned long long FatVolume::bytes_free(const Dir&) {
    return contents().bytes_free();
}

std::vector<VolumeEntry> FatVolume::matching(const Dir& dir, const std::string& name) {
    const fat::Contents& c = contents();
    std::vector<VolumeEntry> found;
    for (const fat::Entry& e :
         c.directories[static_cast<std::size_t>(find_directory(c, dir, image_.subject))].entries) {
        if (!is_entry(e)) continue;
        VolumeEntry entry = entry_of(e);
        if (answers_to(entry, name)) found.push_back(std::move(entry));
    }
    return found;
}

UniqueFd FatVolume::open_read(const Dir& dir, const VolumeEntry& file) {
    const fat::Contents& c = contents();
    const auto& d = c.directories[static_cast<std::size_t>(find_directory(c, dir, image_.subject))];
    const int e = find_entry(d, file.key());
    if (e < 0) throw DiskError(err::file_not_found, image_.subject);
    const fat::Entry& entry = d.entries[static_cast<std::size_t>(e)];
    if (entry.directory()) throw DiskError(err::path_access, image_.subject);
    const std::string bytes = fat::read_file(image_.fd.get(), c, entry, image_.subject);
    UniqueFd content(::memfd_create("diskette-file", MFD_CLOEXEC));
    if (!content || !write_all(content.get(), bytes) || ::lseek(content.get(), 0, SEEK_SET) != 0)
        raise_host_error(errno, image_.subject);
    return content;
}

void FatVolume::run_tools(const UniqueFd& writable, std::vector<ProgramStep> steps) {
    contents_.reset();
    const ProgramRun run = mtools::run(std::move(steps), writable.get(), message_bound);
    if (!run.ok()) throw mtools::failure(run, change_failure(run), image_.subject);
}

void FatVolume::remove(const Dir& dir, const VolumeEntry& file) {
    const std::string& subject = image_.subject;
    const UniqueFd writable = open_for_writing(image_);
    const fat::ImageLock lock(writable.get(), subject);
    const fat::Contents now = read_sound(writable, subject);
    const Place at = find_alone(now, dir, file.key(), subject);
    if (now.directories[static_cast<std::size_t>(at.dir)]
            .entries[static_cast<std::size_t>(at.entry)]
            .directory())
        throw DiskError(err::path_access, subject);
    run_tools(writable, {{"mdel", {"-i", mtools::image, tools_path(dir, file.key())}}});
    flush_to_diskette(writable, subject);
}

void FatVolume::rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                       const std::string& name) {
    const std::string& subject = image_.subject;
    const UniqueFd writable = open_for_writing(image_);
    const fat::ImageLock lock(writable.get(), subject);
    const fat::Contents now = read_sound(writable, subject);
    const Place at = find_alone(now, from, entry.key(), subject);
    const int to_dir = to == from ? at.dir : find_directory(now, to, subject);
    if (!to.empty()) find_alone(now, Dir(to.begin(), to.end() - 1), to.back(), subject);
    // The tools would move the entry into a directory of the new name, or skip a name taken
    // by their own case rules: a name anything but the entry itself answers to is taken.
    const auto& target = now.directories[static_cast<std::size_t>(to_dir)];
    if (taken_by_another(target, name, to_dir == at.dir ? at.entry : -1))
        throw DiskError(err::file_exists, subject);

    const std::string source_path = tools_path(from, entry.key());
    const std::string target_path = tools_path(to, name);
    const bool case_only = from == to && answers_to(entry, name);
    if (!case_only) {
        run_tools(writable, {mren(source_path, target_path)});
        show_as_typed(writable, to, name);
        return flush_to_diskette(writable, subject);
    }
    const fat::Entry& record = now.directories[static_cast<std::size_t>(at.dir)]
                                   .entries[static_cast<std::size_t>(at.entry)];
    if (write_case_flags(writable, record, name, subject))
        return flush_to_diskette(writable, subject);
    // The tools refuse a name that differs only in case from the file's own: the file goes
    // through a name of the moment, both steps in one run that finishes even when this
    // program is ended between them.
    const std::string between = tools_path(from, temporary_name(target));
    contents_.reset();
    const ProgramRun run = mtools::run({mren(source_path, between), mren(between, target_path)},
                                       writable.get(), message_bound);
    if (run.ok()) {
        show_as_typed(writable, to, name);
        return flush_to_diskette(writable, subject);
    }
    if (run.succeeded == 1) {
        mtools::run({mren(between, tools_path(from, entry.name))}, writable.get(), message_bound);
        ::fdatasync(writable.get());
    }
    throw mtools::failure(run, change_failure(run), subject);
}

// The tools give the entry they rename the case flags it had, whatever name they are given:
// an 8.3 name is made to show as typed here.
void FatVolume::show_as_typed(const UniqueFd& writable, const Dir& dir, const std::string& name) {
    const fat::Contents after = fat::read_fat_image(writable.get(), image_.subject);
    const auto& d =
        after.directories[static_cast<std::size_t>(find_directory(after, dir, image_.subject))];
    const fat::Entry* made = nullptr;
    for (const fat::Entry& e : d.entries) {
        if (!is_entry(e) || !answers_to(entry_of(e), name)) continue;
        if (made != nullptr) return;  // not the one entry to tell
        made = &e;
    }
    if (made != nullptr) write_case_flags(writable, *made, name, image_.subject);
}

}  // namespace console
