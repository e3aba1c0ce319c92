// The file and disk services on typed names: the channels of sequential input, and
// delete, rename and list, each splitting its names, applying the rules of rules.hpp and
// making one call to the drive's volume.
#include "disk/disk.hpp"

#include <array>

#include "disk/disk_error.hpp"
#include "disk/fat/fat_volume.hpp"
#include "disk/host/host_volume.hpp"
#include "disk/item_reader.hpp"
#include "disk/listing.hpp"
#include "disk/rules.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

// Carries out each file command against a volume opened for that call alone and destroyed when it
// returns. Typed names are parsed, tied to a drive and checked first, so a refused name throws
// before a volume is touched. Only the drive table, the opener and the channel slots outlast a
// call: opening fills a slot, reading moves its reader on, and closing empties it for reuse.
constexpr int first_channel = 1;
constexpr int last_channel = 15;

}  // namespace

std::unique_ptr<Volume> open_volume(const Drive& drive, const std::string& subject) {
    return volume_opener({})(drive, subject);
}

VolumeOpener volume_opener(fat::DisketteWrites writes) {
    return [writes](const Drive& drive, const std::string& subject) -> std::unique_ptr<Volume> {
        if (drive.kind == DriveKind::diskette)
            return std::make_unique<FatVolume>(drive.path, subject, writes);
        return std::make_unique<HostVolume>(drive.path, subject);
    };
}

std::string journal_note(const Drive& drive, const fat::DisketteWrites& writes) {
    return drive.kind == DriveKind::diskette ? describe_waiting_journal(drive.path, writes) : "";
}

struct Disk::State {
    DriveTable drives;
    VolumeOpener open;
    // Sized 16 so that channel numbers 1-15 index it directly; slot 0 is never handed out. A null
    // pointer means the channel is closed.
    std::array<std::unique_ptr<ItemReader>, last_channel + 1> channels{};

    std::unique_ptr<ItemReader>& channel(int number, std::string_view subject) {
        // The range test must come before the cast: -1 would turn into a huge index.
        if (number < first_channel || number > last_channel)
            throw DiskError(err::bad_file_number, std::string(subject));
        return channels[static_cast<std::size_t>(number)];
    }
};

Disk::Disk(DriveTable drives, VolumeOpener open)
    : state_(std::make_unique<State>(State{std::move(drives), std::move(open), {}})) {}
Disk::~Disk() = default;
const DriveTable& Disk::drives() const {
    return state_->drives;
}

void Disk::open_input(int channel, std::string_view name) {
    if (!open_input_if_there(channel, name))
        throw DiskError(err::file_not_found, std::string(name));
}

bool Disk::open_input_if_there(int channel, std::string_view name) {
    const std::string subject(name);
    auto& slot = state_->channel(channel, subject);
    if (slot) throw DiskError(err::file_already_open, subject);
    const TypedName typed = parse_typed_name(name);
    const Drive drive = drive_of(state_->drives, typed, subject);
    require_one_file(typed, subject);
    const auto volume = state_->open(drive, subject);
    const auto file = find_entry_if_there(*volume, typed, Wanted::file, subject);
    if (!file) return false;
    slot = std::make_unique<ItemReader>(volume->open_read(file->dir, file->entry), subject);
    return true;
}

std::string Disk::read_item(int channel) {
    auto& slot = state_->channel(channel, {});
    if (!slot) throw DiskError(err::bad_file_number);
    return slot->next();
}

void Disk::close_file(int channel) {
    state_->channel(channel, {}).reset();
}

void Disk::close_all() {
    for (auto& slot : state_->channels)
        slot.reset();
}

void Disk::delete_file(std::string_view name) {
    const std::string subject(name);
    const TypedName typed = parse_typed_name(name);
    const Drive drive = drive_of(state_->drives, typed, subject);
    require_one_file(typed, subject);
    const auto volume = state_->open(drive, subject);
    const Found file = find_entry(*volume, typed, Wanted::erasable_file, subject);
    volume->remove(file.dir, file.entry);
}

void Disk::rename_file(std::string_view old_name, std::string_view new_name) {
    const std::string subject(old_name);
    const TypedName from = parse_typed_name(old_name);
    const TypedName to = parse_typed_name(new_name);
    require_one_file(from, subject);
    // Errors in the new name's form report that name; the later checks are given the old one.
    require_one_file(to, std::string(new_name));
    const Drive drive = drive_of_rename(state_->drives, from, to, subject);
    const auto volume = state_->open(drive, subject);
    const RenamePlan plan = plan_rename(*volume, from, to, subject);
    if (plan.changes) volume->rename(plan.source.dir, plan.source.entry, plan.to_dir, plan.to_name);
}

void Disk::list_files(std::string_view pattern, const ListingRows& rows) {
    const std::string subject(pattern);
    const TypedName typed = parse_typed_name(pattern);
    if (typed.wildcard_on_the_way) throw DiskError(err::path_not_found, subject);
    if (typed.last == "." || typed.last == "..") throw DiskError(err::bad_file_name, subject);
    const Drive drive = drive_of(state_->drives, typed, subject);
    const auto volume = state_->open(drive, subject);
    // The mask matches names as the listing shows them, in code page 437, which the
    // typed part's UTF-8 turns back into exactly.
    write_listing(*volume, resolve_dirs(*volume, typed.dirs, subject), utf8_to_cp437(typed.last),
                  rows, subject);
}

}  // namespace console
