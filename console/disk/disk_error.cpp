// See disk_error.hpp.
#include "disk/disk_error.hpp"

#include <algorithm>
#include <array>

namespace console {
namespace {

// Pairs error numbers with report wording in one constant table, which one function exposes whole
// and the other searches by number. The size must match the rows: a larger one would add entries
// with number 0 and a null description.
constexpr std::array<DiskErrorName, 17> names = {{
    {err::device_timeout, "device timeout"},
    {err::device_fault, "device fault"},
    {err::bad_file_number, "bad file number"},
    {err::file_not_found, "file not found"},
    {err::file_already_open, "file already open"},
    {err::device_io, "device I/O error"},
    {err::file_exists, "file already exists"},
    {err::disk_full, "disk full"},
    {err::input_past_end, "input past end"},
    {err::bad_file_name, "bad file name"},
    {err::device_unavailable, "device unavailable"},
    {err::permission_denied, "permission denied"},
    {err::disk_not_ready, "disk not ready"},
    {err::disk_media, "disk media error"},
    {err::rename_across_disks, "rename across disks"},
    {err::path_access, "path/file access error"},
    {err::path_not_found, "path not found"},
}};

}  // namespace

std::span<const DiskErrorName> disk_error_names() {
    return names;
}

// Row order does not matter: 53 gives "file not found", while 51 has no row and gets the fallback.
// The text is a literal, so callers never free it.
const char* describe_disk_error(int number) {
    const auto* row = std::find_if(names.begin(), names.end(),
                                   [&](const DiskErrorName& n) { return n.number == number; });
    return row == names.end() ? "unexpected error" : row->description;
}

}  // namespace console
