// See fat_volume.hpp.
#include "disk/fat/fat_volume.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "disk/case_fold.hpp"
#include "disk/disk_error.hpp"
#include "disk/fat/fat_change_check.hpp"
#include "disk/fat/fat_commit.hpp"
#include "disk/fat/fat_lock.hpp"
#include "disk/fat/fat_names.hpp"
#include "disk/fat/fat_soundness.hpp"
#include "disk/fat/fat_writer.hpp"
#include "disk/fat/journal_dir.hpp"
#include "disk/host_errors.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

using fat::Place;

std::string short_name_of(const fat::Entry& e) {
    return cp437_to_utf8(e.short_name);
}

// Printable ASCII, which is the same in code page 437 and in UTF-8, as most 8.3 names are.
bool plain(const std::string& name) {
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Whether the 8.3 name of `e` is `key` (UTF-8), made UTF-8 only where it must be.
bool short_name_is(const fat::Entry& e, const std::string& key) {
    return plain(e.short_name) ? e.short_name == key : short_name_of(e) == key;
}

// Whether `name` may answer to `e` at all: a name that answers to another is as long as it
// (the case of A-Z is all that may differ), so most entries are passed over unmade.
bool may_answer(const fat::Entry& e, std::string_view name) {
    return name.size() == e.long_name.size() || name.size() == e.short_name.size() ||
           !plain(e.short_name);
}

// The name the entry shows beside DOS: its long name, else its 8.3 name in the case its
// flags give (as later systems show it).
std::string shown_name(const fat::Entry& e) {
    if (!e.long_name.empty()) return e.long_name;
    std::string name = e.short_name;
    const auto dot = name.find('.');
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool extension = dot != std::string::npos && i > dot;
        if ((e.case_flags & (extension ? fat::lower_case_extension : fat::lower_case_base)) != 0)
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
        if (is_entry(d.entries[i]) && short_name_is(d.entries[i], key)) return static_cast<int>(i);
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

const fat::Entry& entry_at(const fat::Contents& c, Place at) {
    return c.directories[static_cast<std::size_t>(at.dir)]
        .entries[static_cast<std::size_t>(at.entry)];
}

// The entry `key` of `dir` as the rules saw it: 53 when it is not there.
Place seen_place(const fat::Contents& seen, const Dir& dir, const std::string& key,
                 const std::string& subject) {
    const int d = find_directory(seen, dir, subject);
    const int e = find_entry(seen.directories[static_cast<std::size_t>(d)], key);
    if (e < 0) throw DiskError(err::file_not_found, subject);
    return {d, e};
}

// The entry `seen` as it is now, by where its 8.3 record lies: 71 unless its slots hold
// the very bytes the rules saw, for then this is not the diskette the user confirmed.
Place confirm(const fat::Contents& now, const fat::Entry& seen, const std::string& subject) {
    for (std::size_t d = 0; d < now.directories.size(); ++d)
        for (std::size_t i = 0; i < now.directories[d].entries.size(); ++i) {
            const fat::Entry& e = now.directories[d].entries[i];
            if (e.offset != seen.offset) continue;
            if (e.slots != seen.slots || e.slot_bytes != seen.slot_bytes) break;
            return {static_cast<int>(d), static_cast<int>(i)};
        }
    throw DiskError(err::disk_not_ready, subject);
}

// The directory `seen_dir` of `seen` as it is in `now`: 71 unless its own entry still
// holds the bytes the rules saw.
int confirm_directory(const fat::Contents& now, const fat::Contents& seen, int seen_dir,
                      const std::string& subject) {
    const fat::Directory& d = seen.directories[static_cast<std::size_t>(seen_dir)];
    if (d.parent < 0) return 0;
    const Place at = confirm(now,
                             seen.directories[static_cast<std::size_t>(d.parent)]
                                 .entries[static_cast<std::size_t>(d.entry)],
                             subject);
    const int found = now.directory_of(at.dir, at.entry);
    if (found < 0) throw DiskError(err::disk_not_ready, subject);
    return found;
}

// Whether directory `dir` of `c` is `ancestor` or lies inside it.
bool inside(const fat::Contents& c, int dir, int ancestor) {
    for (int at = dir; at >= 0; at = c.directories[static_cast<std::size_t>(at)].parent)
        if (at == ancestor) return true;
    return false;
}

// The diskette while a change holds it: opened for writing (70 when write-protected),
// locked (70 when another program holds it), still the file its path names (71), its
// journal settled, read afresh and found sound (72). What that look read is what the
// change is planned and journalled on. Where it finds the very bytes the rules read, their
// contents are the diskette's still, and are not made again.
class Held {
  public:
    Held(const DisketteImage& image, fat::WriteSeam* seam, const std::string& state_dir,
         const fat::LockCall& lock, std::chrono::milliseconds lock_wait, const fat::Contents& seen,
         const fat::ImageBytes& seen_in)
        : fd_(open_for_writing(image)),
          lock_(fd_.get(), image.subject, lock, lock_wait),
          dir_(fat::open_state_dir(state_dir, image.subject)),
          bytes_(fd_.get(), image.bytes, image.subject) {
        // An image replaced at its path since the rules read it would take the change in a
        // file no one sees any more.
        if (!still_named(image)) throw DiskError(err::disk_not_ready, image.subject);
        target_ = {fd_.get(),    image.bytes, seam, dir_.get(), fat::journal_name(image.file),
                   image.subject};
        fat::settle_journal(target_);
        if (bytes_.finds_as(seen_in)) {
            now_ = &seen;
        } else {
            own_ = fat::read_fat_image(bytes_);
            now_ = &*own_;
        }
        if (!fat::check_soundness(*now_).empty()) throw DiskError(err::disk_media, image.subject);
    }
    const fat::Contents& now() const { return *now_; }
    const fat::Target& target() const { return target_; }
    fat::ImageBytes& bytes() { return bytes_; }

  private:
    UniqueFd fd_;
    fat::ImageLock lock_;
    UniqueFd dir_;
    fat::ImageBytes bytes_;
    fat::Target target_;
    std::optional<fat::Contents> own_;
    const fat::Contents* now_ = nullptr;
};

}  // namespace

FatVolume::FatVolume(const std::string& path, std::string subject, fat::DisketteWrites writes)
    : image_(open_diskette(path, subject)),
      seam_(writes.seam != nullptr ? writes.seam : &host_writes_),
      state_dir_(fat::state_dir_path(writes.state_dir)),
      lock_(std::move(writes.lock)),
      lock_wait_(writes.lock_wait) {
    settle_waiting_journal();
}

// A journal left for this diskette is settled before it is read, under the locks; where
// another program holds them it is at work on the diskette, which is then read as it is.
void FatVolume::settle_waiting_journal() {
    const UniqueFd dir = fat::find_state_dir(state_dir_);
    const std::string name = fat::journal_name(image_.file);
    struct stat st {};
    if (!dir || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    const auto look =
        fat::look_at_journal(dir.get(), name, image_.fd.get(), image_.bytes, image_.subject);
    if (look.would_be == fat::Settled::other_diskette) return;
    const UniqueFd writable = open_for_writing(image_);
    std::optional<fat::ImageLock> lock;
    try {
        lock.emplace(writable.get(), image_.subject, lock_, lock_wait_);
    } catch (const DiskError&) {
        return;
    }
    fat::settle_journal({writable.get(), image_.bytes, seam_, dir.get(), name, image_.subject});
}

const fat::Contents& FatVolume::contents() {
    if (!contents_) {
        read_.emplace(image_.fd.get(), image_.bytes, image_.subject);
        contents_ = fat::read_fat_image(*read_);
    }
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
        if (!is_entry(e) || !may_answer(e, name)) continue;
        VolumeEntry entry = entry_of(e);
        if (answers_to(entry, name)) found.push_back(std::move(entry));
    }
    return found;
}

UniqueFd FatVolume::open_read(const Dir& dir, const VolumeEntry& file) {
    const fat::Contents& c = contents();
    const fat::Entry& entry = entry_at(c, seen_place(c, dir, file.key(), image_.subject));
    if (entry.directory()) throw DiskError(err::path_access, image_.subject);
    const std::string bytes = fat::read_file(image_.fd.get(), c, entry, image_.subject);
    UniqueFd content(::memfd_create("diskette-file", MFD_CLOEXEC));
    if (!content || !write_all(content.get(), bytes) || ::lseek(content.get(), 0, SEEK_SET) != 0)
        raise_host_error(errno, image_.subject);
    return content;
}

void FatVolume::remove(const Dir& dir, const VolumeEntry& file) {
    const std::string& subject = image_.subject;
    const fat::Entry seen = entry_at(contents(), seen_place(contents(), dir, file.key(), subject));
    Held held(image_, seam_, state_dir_, lock_, lock_wait_, contents(), *read_);
    const fat::Contents& now = held.now();
    const Place at = confirm(now, seen, subject);
    const fat::Entry& e = entry_at(now, at);
    if (e.directory() || e.read_only()) throw DiskError(err::path_access, subject);
    const fat::Change change = fat::plan_erase(held.bytes(), now, at);
    fat::commit(held.target(), held.bytes(), change, [&](fat::ImageBytes& after) {
        return fat::erased_exactly(now, fat::read_fat_image(after), at);
    });
    contents_.reset();
    read_.reset();
}

void FatVolume::rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                       const std::string& name) {
    const std::string& subject = image_.subject;
    const fat::Contents& seen = contents();
    const fat::Entry seen_entry = entry_at(seen, seen_place(seen, from, entry.key(), subject));
    const int seen_to = find_directory(seen, to, subject);
    Held held(image_, seam_, state_dir_, lock_, lock_wait_, seen, *read_);
    const fat::Contents& now = held.now();
    const Place at = confirm(now, seen_entry, subject);
    const int to_dir = confirm_directory(now, seen, seen_to, subject);
    const fat::Entry& e = entry_at(now, at);
    if (e.directory() && inside(now, to_dir, now.directory_of(at.dir, at.entry)))
        throw DiskError(err::path_access, subject);

    // A change of case only keeps the entry's 8.3 name; any other name makes its own.
    const bool same_dir = to_dir == at.dir;
    const fat::Directory& target = now.directories[static_cast<std::size_t>(to_dir)];
    std::vector<const fat::Entry*> others;
    for (const fat::Entry& other : target.entries)
        if (&other != &e) others.push_back(&other);
    const bool case_only = same_dir && answers_to(entry_of(e), name);
    const fat::NewName made =
        fat::make_name(name, others, case_only ? &e.stored_name : nullptr, subject);
    // Taken, as the rules judge it, by what it will show as, trailing dots gone.
    fat::Entry shown;
    shown.short_name = fat::short_name_from(made.stored);
    shown.case_flags = made.case_flags;
    shown.long_name = fat::long_name_utf8(made);
    const std::string new_name = shown_name(shown);
    for (const fat::Entry* other : others)
        if (is_entry(*other) && may_answer(*other, new_name) &&
            answers_to(entry_of(*other), new_name))
            throw DiskError(err::file_exists, subject);

    const fat::Change change = fat::plan_rename(held.bytes(), now, at, to_dir, made);
    fat::commit(held.target(), held.bytes(), change, [&](fat::ImageBytes& after) {
        return fat::renamed_exactly(now, fat::read_fat_image(after), at, to_dir, made);
    });
    contents_.reset();
    read_.reset();
}

std::string describe_waiting_journal(const std::string& path, const fat::DisketteWrites& writes) {
    try {
        const DisketteImage image = open_diskette(path, path);
        const std::string dir_path = fat::state_dir_path(writes.state_dir);
        const UniqueFd dir = fat::find_state_dir(dir_path);
        const std::string name = fat::journal_name(image.file);
        struct stat st {};
        if (!dir || ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return "";
        const auto look = fat::look_at_journal(dir.get(), name, image.fd.get(), image.bytes, path);
        const char* why =
            look.foreign
                ? "kept, for another version of the program wrote it and is to settle it: the "
                  "drive is refused (\"Disk is probably bad.\") until then"
            : look.mismatch
                ? "kept, for the diskette holds bytes that are neither the change's old nor its "
                  "new "
                  "ones: the drive is refused (\"Disk is probably bad.\") until it is looked at"
            : look.unreadable
                ? "kept, for it cannot be read and the diskette is not sound (the change may "
                  "have been written in part): the drive is refused (\"Disk is probably bad.\") "
                  "until it is looked at"
            : look.would_be == fat::Settled::other_diskette
                ? "kept for another diskette (its size or boot sector differ from this one's), "
                  "rolled back when that one is in the drive again"
            : look.would_be == fat::Settled::cut_short
                ? "cut short before anything was written; removed when the drive is next used"
                : "an unfinished change, rolled back when the drive is next used and can be "
                  "written";
        return "journal " + dir_path + "/" + name + ": " + why;
    } catch (const DiskError&) {
        return "";
    }
}

}  // namespace console
