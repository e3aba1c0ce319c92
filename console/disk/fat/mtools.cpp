// See mtools.hpp. mtools reads /etc/mtools.conf, ~/.mtoolsrc and $MTOOLSRC, and its
// settings from the environment win over all three: HOME names no directory and
// MTOOLSRC is empty, and every setting that changes what mdir prints or how names are
// made is given here. Names come back in UTF-8 whatever the user's locale.
#include "disk/fat/mtools.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"
#include "sys/host_paths.hpp"

namespace console::mtools {
namespace {

std::vector<std::string> environment(const std::string& search) {
    std::vector<std::string> env = {
        "PATH=" + search,
        "HOME=/dev/null",
        "MTOOLSRC=/dev/null",
        "LC_ALL=C.UTF-8",
        // Short names in the code page the package's names are in.
        "DEFAULT_CODEPAGE=437",
        "MTOOLS_LOWER_CASE=0",
        "MTOOLS_NO_VFAT=0",
        "MTOOLS_DOTTED_DIR=0",
        "MTOOLS_NAME_NUMERIC_TAIL=1",
        "MTOOLS_TWENTY_FOUR_HOUR_CLOCK=1",
        "MTOOLS_DATE_STRING=yyyy-mm-dd",
        "MTOOLS_SKIP_CHECK=0",
        "MTOOLS_FAT_COMPATIBILITY=0",
    };
    // The times written into the diskette are the user's local time.
    if (const char* tz = std::getenv("TZ")) env.push_back(std::string("TZ=") + tz);
    return env;
}

struct ToolWords {
    std::string_view words;
    int number;
};

// What the tools say, in the order it is looked for.
constexpr ToolWords tool_words[] = {
    {"Permission denied", err::permission_denied},
    {"Read-only file system", err::permission_denied},
    {"write protected", err::permission_denied},
    {"No medium found", err::disk_not_ready},
    {"No such device or address", err::disk_not_ready},
    {"Disk full", err::disk_full},
    {"No directory slots", err::disk_full},
    {"No space left", err::disk_full},
    {"Input/output error", err::device_io},
};

// mtools tells that a device is no floppy drive (a USB drive, a loop device) on every
// run; that is no failure, and would hide the silence of one.
void drop_notices(std::string& errors) {
    constexpr std::string_view notice = "Could not get geometry of device";
    for (auto at = errors.find(notice); at != std::string::npos; at = errors.find(notice, at)) {
        auto end = errors.find(')', at);
        end = end == std::string::npos ? errors.size() : end + 1;
        if (end < errors.size() && errors[end] == '\n') ++end;
        errors.erase(at, end - at);
    }
}

}  // namespace

std::string path(const std::vector<std::string>& parts) {
    std::string joined = "::";
    for (const auto& part : parts)
        joined += "/" + part;
    return parts.empty() ? "::/" : joined;
}

ProgramRun run(std::vector<ProgramStep> steps, int image_fd, std::size_t max_output,
               int output_fd) {
    ProgramRequest request;
    request.steps = std::move(steps);
    request.search_path = console::search_path();
    request.env = environment(request.search_path);
    request.fd3 = image_fd;
    request.output_fd = output_fd;
    request.max_output = max_output;
    ProgramRun run = run_tool_steps(request);
    drop_notices(run.errors);
    return run;
}

int failure_number(const ProgramRun& run) {
    if (run.start_errno == ENOENT) return err::device_unavailable;
    if (run.start_errno != 0) return disk_error_for_errno(run.start_errno);
    for (const auto& s : tool_words)
        if (run.errors.find(s.words) != std::string::npos) return s.number;
    return err::disk_media;
}

DiskError failure(const ProgramRun& run, int number, const std::string& subject) {
    if (run.start_errno == ENOENT)
        return DiskError(number, subject, "Install the Debian package mtools.");
    return DiskError(number, subject);
}

}  // namespace console::mtools
