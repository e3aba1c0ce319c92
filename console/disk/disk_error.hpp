// DiskError: the one exception of the package. A failing file, disk, shell or hand-over
// service raises it to the program's active handler, which picks where to resume.
#pragma once

#include <span>
#include <string>
#include <utility>

namespace console {

// The numbers the programs tell apart, and the few more the layer uses.
namespace err {
inline constexpr int device_timeout = 24;
inline constexpr int device_fault = 25;
inline constexpr int unmapped_failure = 51;  // a host failure with no number of its own
inline constexpr int bad_file_number = 52;
inline constexpr int file_not_found = 53;
inline constexpr int file_already_open = 55;
inline constexpr int device_io = 57;
inline constexpr int file_exists = 58;
inline constexpr int disk_full = 61;
inline constexpr int input_past_end = 62;
inline constexpr int bad_file_name = 64;
inline constexpr int device_unavailable = 68;
inline constexpr int permission_denied = 70;
inline constexpr int disk_not_ready = 71;
inline constexpr int disk_media = 72;
inline constexpr int rename_across_disks = 74;
inline constexpr int path_access = 75;
inline constexpr int path_not_found = 76;
}  // namespace err

class DiskError {
  public:
    // `subject` names what failed (a file name, a program) for the report shown when
    // no handler is active; handlers only look at the number.
    // `hint` says what the user can do about it, where the layer knows ("Install the
    // Debian package mtools."); the report shows it beneath the number's message.
    explicit DiskError(int number, std::string subject = {}, std::string hint = {})
        : number_(number), subject_(std::move(subject)), hint_(std::move(hint)) {}
    int number() const { return number_; }
    const std::string& subject() const { return subject_; }
    const std::string& hint() const { return hint_; }

  private:
    int number_;
    std::string subject_;
    std::string hint_;
};

// A short English description of each number, for reports outside the screen (the
// report on standard error when no handler is active).
struct DiskErrorName {
    int number;
    const char* description;
};
std::span<const DiskErrorName> disk_error_names();

// The description of `number`, or "unexpected error" for one the table does not hold.
const char* describe_disk_error(int number);

}  // namespace console
