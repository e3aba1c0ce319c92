// The file and disk services on typed names: the channels of sequential input, and
// delete, rename and list, each resolving its names through names.hpp and raising the
// numbers of host_errors.hpp.
#include "disk/disk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "disk/disk_error.hpp"
#include "disk/diskette.hpp"
#include "disk/host_errors.hpp"
#include "disk/item_reader.hpp"
#include "disk/listing.hpp"
#include "disk/names.hpp"
#include "disk/rename_noreplace.hpp"
#include "text/cp437.hpp"

namespace console {
namespace {

constexpr int first_channel = 1;
constexpr int last_channel = 15;

bool same_directory(int a, int b) {
    struct stat sa {
    }, sb{};
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// An existing file named by `typed`: the directory that holds it, and its host name there.
struct FoundFile {
    Place place;
    std::string host_name;
};

FoundFile find_file(const DriveTable& drives, const TypedName& typed, const std::string& subject) {
    require_one_file(typed, subject);
    Place place = open_place(drives, typed, subject);
    auto actual = find_entry(place.dir.get(), cp437_to_utf8(typed.last), subject,
                             FailurePlace::last_component);
    if (!actual) throw DiskError(err::file_not_found, subject);
    return {std::move(place), std::move(*actual)};
}

// The image of the drive `typed` names, when that drive is a diskette; 68 for a letter
// that is no drive at all.
std::optional<std::string> diskette_of(const DriveTable& drives, const TypedName& typed,
                                       const std::string& subject) {
    const auto drive = drives.drive(typed.drive != 0 ? typed.drive : drives.current());
    if (!drive) throw DiskError(err::device_unavailable, subject);
    if (drive->kind != DriveKind::diskette) return std::nullopt;
    return drive->path;
}

}  // namespace

struct Disk::State {
    DriveTable drives;
    std::array<std::unique_ptr<ItemReader>, last_channel + 1> channels{};

    std::unique_ptr<ItemReader>& channel(int number, std::string_view subject) {
        if (number < first_channel || number > last_channel)
            throw DiskError(err::bad_file_number, std::string(subject));
        return channels[static_cast<std::size_t>(number)];
    }
};

Disk::Disk(DriveTable drives) : state_(std::make_unique<State>(State{std::move(drives), {}})) {}
Disk::~Disk() = default;
const DriveTable& Disk::drives() const {
    return state_->drives;
}

void Disk::open_input(int channel, std::string_view name) {
    const std::string subject(name);
    auto& slot = state_->channel(channel, subject);
    if (slot) throw DiskError(err::file_already_open, subject);
    const TypedName typed = parse_typed_name(name);
    if (const auto image = diskette_of(state_->drives, typed, subject)) {
        require_one_file(typed, subject);
        slot = std::make_unique<ItemReader>(diskette_open_input(*image, typed, subject), subject);
        return;
    }
    const FoundFile file = find_file(state_->drives, typed, subject);
    // The last component may be a link to anywhere: the package's menu.exe is a link to
    // the built program, and the file is only read. O_NONBLOCK so that a FIFO cannot
    // hang the open; only a regular file is read.
    UniqueFd fd(::openat(file.place.dir.get(), file.host_name.c_str(),
                         O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) raise_host_error(errno, subject);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) raise_host_error(errno, subject);
    if (!S_ISREG(st.st_mode)) throw DiskError(err::path_access, subject);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    slot = std::make_unique<ItemReader>(std::move(fd), subject);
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
    if (const auto image = diskette_of(state_->drives, typed, subject)) {
        require_one_file(typed, subject);
        return diskette_delete_file(*image, typed, subject);
    }
    const FoundFile file = find_file(state_->drives, typed, subject);
    // unlinkat without AT_REMOVEDIR never removes a directory (EISDIR: 75) and removes
    // a symbolic link itself.
    if (::unlinkat(file.place.dir.get(), file.host_name.c_str(), 0) != 0)
        raise_host_error(errno, subject);
}

void Disk::rename_file(std::string_view old_name, std::string_view new_name) {
    const std::string subject(old_name);
    const TypedName from = parse_typed_name(old_name);
    const TypedName to = parse_typed_name(new_name);
    require_one_file(from, subject);
    require_one_file(to, std::string(new_name));
    const char from_drive = from.drive != 0 ? from.drive : state_->drives.current();
    const char to_drive = to.drive != 0 ? to.drive : state_->drives.current();
    if (!state_->drives.root(from_drive) || !state_->drives.root(to_drive))
        throw DiskError(err::device_unavailable, subject);
    if (from_drive != to_drive) throw DiskError(err::rename_across_disks, subject);
    if (const auto image = diskette_of(state_->drives, from, subject))
        return diskette_rename_file(*image, from, to, subject);

    const FoundFile source = find_file(state_->drives, from, subject);
    const Place& from_place = source.place;
    const Place to_place = open_place(state_->drives, to, subject);
    const std::string target = cp437_to_utf8(to.last);

    // Any entry that differs from the target only in case counts as the target, except
    // the source itself: that is a change of case, which is allowed.
    const bool same_dir = same_directory(from_place.dir.get(), to_place.dir.get());
    bool only_itself = false;
    for (const auto& existing :
         case_variants(to_place.dir.get(), target, subject, FailurePlace::last_component)) {
        if (!(same_dir && existing == source.host_name)) throw DiskError(err::file_exists, subject);
        only_itself = true;
    }
    // A rename to the very name it has changes nothing and replaces nothing.
    if (only_itself && same_dir && target == source.host_name) return;
    rename_noreplace(from_place.dir.get(), source.host_name, to_place.dir.get(), target, subject);
}

void Disk::list_files(std::string_view pattern, const ListingRows& rows) {
    const std::string subject(pattern);
    const TypedName typed = parse_typed_name(pattern);
    if (typed.wildcard_on_the_way) throw DiskError(err::path_not_found, subject);
    if (typed.last == "." || typed.last == "..") throw DiskError(err::bad_file_name, subject);
    if (const auto image = diskette_of(state_->drives, typed, subject))
        return diskette_list_files(*image, typed, rows, subject);
    const Place place = open_place(state_->drives, typed, subject);
    write_listing(place.dir.get(), typed.last, rows, subject);
}

}  // namespace console
