// See mtools.hpp. mtools reads /etc/mtools.conf, ~/.mtoolsrc and $MTOOLSRC, and its
// settings from the environment win over all three: HOME names no directory and
// MTOOLSRC is empty, and every setting that changes what the tools write is given here.
#include "disk/fat/mtools.hpp"

#include <cstdlib>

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

}  // namespace

ProgramRun run(std::vector<ProgramStep> steps, int image_fd, std::size_t max_output,
               int output_fd) {
    ProgramRequest request;
    request.steps = std::move(steps);
    request.search_path = console::search_path();
    request.env = environment(request.search_path);
    request.fd3 = image_fd;
    request.output_fd = output_fd;
    request.max_output = max_output;
    return run_tool_steps(request);
}

}  // namespace console::mtools
