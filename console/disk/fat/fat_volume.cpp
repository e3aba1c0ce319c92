// See fat_volume.hpp.
#include "disk/fat/fat_volume.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "disk/disk_error.hpp"
#include "disk/fat/mdir_output.hpp"
#include "disk/fat/mtools.hpp"
#include "disk/host_errors.hpp"

namespace console {
namespace {

// A tool that changes the diskette says a few lines at most.
constexpr std::size_t message_bound = 1u << 20;

// The tools' name of `name` in `dir`.
std::string tools_path(Dir dir, const std::string& name) {
    dir.push_back(name);
    return mtools::path(dir);
}

VolumeEntry entry_of(const DisketteEntry& e) {
    VolumeEntry entry;
    entry.name = e.shown();
    entry.short_name = e.short_name;
    entry.directory = e.directory;
    return entry;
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
    if (::fsync(writable.get()) != 0) raise_host_error(errno, subject);
}

ProgramStep mren(const std::string& from, const std::string& to) {
    // Skip rather than replace a name taken; make up a new short name when only that clashes.
    return {"mren", {"-D", "sA", "-i", mtools::image, from, to}};
}

// A name for a moment's use, taken by nothing in `listing`.
std::string temporary_name(const DisketteDirectory& listing) {
    for (int n = 0;; ++n) {
        const std::string name = "~TWK" + std::to_string(n) + ".TMP";
        if (std::none_of(listing.entries.begin(), listing.entries.end(),
                         [&](const DisketteEntry& e) { return answers_to(entry_of(e), name); }))
            return name;
    }
}

}  // namespace

FatVolume::FatVolume(const std::string& path, std::string subject)
    : image_(open_diskette(path, subject)) {}

const DisketteDirectory& FatVolume::directory(const Dir& dir, bool everything) {
    if (!last_read_ || last_read_->dir != dir || last_read_->everything != everything)
        last_read_ = Read{dir, everything, read_directory(image_, dir, everything)};
    return last_read_->listing;
}

void FatVolume::list(const Dir& dir, const EntryVisitor& each) {
    // As DOS's DIR did, hidden and system files are not listed.
    for (const auto& e : directory(dir, false).entries)
        each(entry_of(e));
}

std::vector<VolumeEntry> FatVolume::matching(const Dir& dir, const std::string& name) {
    std::vector<VolumeEntry> found;
    for (const auto& e : directory(dir, true).entries) {
        VolumeEntry entry = entry_of(e);
        if (answers_to(entry, name)) found.push_back(std::move(entry));
    }
    return found;
}

// The tools take a name as a pattern, with their own case rules: on an odd diskette a
// short name could match a second entry, and a delete would take both. They are asked
// first what the name stands for.
void FatVolume::check_alone(const Dir& dir, const VolumeEntry& entry) {
    Dir inside = dir;
    inside.push_back(entry.key());
    const DisketteDirectory seen = read_directory(image_, inside, true);
    if (!entry.directory &&
        (seen.entries.size() != 1 || seen.entries.front().short_name != entry.key()))
        throw DiskError(err::bad_file_name, image_.subject);
}

void FatVolume::write_with_tools(std::vector<ProgramStep> steps) {
    const UniqueFd writable = open_for_writing(image_);
    last_read_.reset();
    const ProgramRun run = mtools::run(std::move(steps), writable.get(), message_bound);
    if (!run.ok()) throw DiskError(change_failure(run), image_.subject);
    flush_to_diskette(writable, image_.subject);
}

UniqueFd FatVolume::open_read(const Dir& dir, const VolumeEntry& file) {
    check_alone(dir, file);
    // A file is never larger than the diskette that holds it.
    const ProgramRun run =
        mtools::run({{"mtype", {"-i", mtools::image, tools_path(dir, file.key())}}},
                    image_.fd.get(), std::max<unsigned long long>(image_.bytes, 1));
    if (!run.ok()) throw DiskError(mtools::failure_number(run), image_.subject);
    UniqueFd content(::memfd_create("diskette-file", MFD_CLOEXEC));
    if (!content || !write_all(content.get(), run.output) ||
        ::lseek(content.get(), 0, SEEK_SET) != 0)
        raise_host_error(errno, image_.subject);
    return content;
}

void FatVolume::remove(const Dir& dir, const VolumeEntry& file) {
    check_alone(dir, file);
    write_with_tools({{"mdel", {"-i", mtools::image, tools_path(dir, file.key())}}});
}

void FatVolume::rename(const Dir& from, const VolumeEntry& entry, const Dir& to,
                       const std::string& name) {
    const std::string& subject = image_.subject;
    const bool case_only = from == to && answers_to(entry, name);
    check_alone(from, entry);
    // By the tools' own rules the new name may still name something (a directory, which
    // they would move the file into): they are asked too.
    const std::string target_path = tools_path(to, name);
    const ProgramRun seen = mtools::run({{"mdir", {"-a", "-i", mtools::image, target_path}}},
                                        image_.fd.get(), listing_bound);
    if (seen.ok()) {
        const auto listing = parse_mdir(seen.output);
        const bool only_itself =
            case_only && listing && listing->sections == 1 &&
            (entry.directory ||
             (listing->entries.size() == 1 && listing->entries.front().short_name == entry.key()));
        if (!only_itself) throw DiskError(err::file_exists, subject);
    }

    const std::string source_path = tools_path(from, entry.key());
    if (!case_only) return write_with_tools({mren(source_path, target_path)});
    // The tools refuse a name that differs only in case from the file's own: the file
    // goes through a name of the moment, both steps in one run that finishes even when
    // this program is ended between them.
    const std::string between = tools_path(from, temporary_name(directory(from, true)));
    const UniqueFd writable = open_for_writing(image_);
    last_read_.reset();
    const ProgramRun run = mtools::run({mren(source_path, between), mren(between, target_path)},
                                       writable.get(), message_bound);
    if (run.ok()) return flush_to_diskette(writable, subject);
    if (run.succeeded == 1) {
        mtools::run({mren(between, tools_path(from, entry.name))}, writable.get(), message_bound);
        ::fsync(writable.get());
    }
    throw DiskError(change_failure(run), subject);
}

unsigned long long FatVolume::bytes_free(const Dir& dir) {
    return directory(dir, false).bytes_free;
}

}  // namespace console
