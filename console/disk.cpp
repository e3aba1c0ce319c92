// Placeholder until the disk services land: every service fails with 51.
#include "disk.hpp"

#include "disk_error.hpp"

namespace console {

// Holds the drive table it is given and hands it back. Opening, reading, deleting, renaming and
// listing throw at once without looking at the drives, while both close calls return quietly
// whatever the channel, so cleanup after a failure raises nothing new.
struct Disk::State {
    DriveTable drives;
};

Disk::Disk(DriveTable drives) : state_(std::make_unique<State>(State{std::move(drives)})) {}
Disk::~Disk() = default;
const DriveTable& Disk::drives() const { return state_->drives; }
void Disk::open_input(int, std::string_view name) { throw DiskError(err::unmapped_failure, std::string(name)); }
std::string Disk::read_item(int) { throw DiskError(err::unmapped_failure); }
void Disk::close_file(int) {}
void Disk::close_all() {}
void Disk::delete_file(std::string_view name) { throw DiskError(err::unmapped_failure, std::string(name)); }
// The error carries only the old name.
void Disk::rename_file(std::string_view old_name, std::string_view) {
    throw DiskError(err::unmapped_failure, std::string(old_name));
}
void Disk::list_files(std::string_view pattern, Screen&) {
    throw DiskError(err::unmapped_failure, std::string(pattern));
}

}  // namespace console
