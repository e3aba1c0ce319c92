// See program_main.hpp.
#include "services/program_main.hpp"

#include <cstdio>
#include <string>

#include "services/terminal_backend.hpp"
#include "text/cp437.hpp"

namespace console {

int run_program(const char* name, void (*body)(Console&)) {
    std::string why;
    auto terminal = TerminalBackend::open(why);
    if (!terminal) {
        std::fprintf(stderr, "%s: %s\n", name, why.c_str());
        return 2;
    }
    Disk disk(DriveTable::from_environment());
    Console con(*terminal, disk);
    try {
        body(con);
    } catch (const DiskError& e) {
        terminal->release();
        const std::string subject = cp437_to_utf8(e.subject());
        std::fprintf(stderr, "%s: %s%sdisk error %d (%s)\n", name, subject.c_str(),
                     subject.empty() ? "" : ": ", e.number(), describe_disk_error(e.number()));
        return 1;
    }
    return 0;
}

}  // namespace console
