// See program_main.hpp.
#include "program_main.hpp"

#include <cstdio>
#include <string>

#include "cp437.hpp"
#include "terminal_backend.hpp"

namespace console {

// Runs a program's body on a console over the real terminal and reports a DiskError that ends it
// as one line on stderr. The exit status is 0 when the body returns, 1 after a disk error and 2
// when the terminal cannot be opened.
const char* describe_disk_error(int number) {
    switch (number) {
        case err::device_timeout:
            return "device timeout";
        case err::device_fault:
            return "device fault";
        case err::bad_file_number:
            return "bad file number";
        case err::file_not_found:
            return "file not found";
        case err::file_already_open:
            return "file already open";
        case err::device_io:
            return "device I/O error";
        case err::file_exists:
            return "file already exists";
        case err::disk_full:
            return "disk full";
        case err::input_past_end:
            return "input past end";
        case err::bad_file_name:
            return "bad file name";
        case err::device_unavailable:
            return "device unavailable";
        case err::permission_denied:
            return "permission denied";
        case err::disk_not_ready:
            return "disk not ready";
        case err::disk_media:
            return "disk media error";
        case err::rename_across_disks:
            return "rename across disks";
        case err::path_access:
            return "path/file access error";
        case err::path_not_found:
            return "path not found";
        // err::unmapped_failure ends up here too; the caller prints the number beside the text, so
        // it is not lost.
        default:
            return "unexpected error";
    }
}

int run_program(const char* name, void (*body)(Console&)) {
    std::string why;
    auto terminal = TerminalBackend::open(why);
    if (!terminal) {
        std::fprintf(stderr, "%s: %s\n", name, why.c_str());
        return 2;
    }
    Disk disk(DriveTable::from_environment());
    // The console is built on the terminal and the disk, so it is declared after both and
    // destroyed before them.
    Console con(*terminal, disk);
    try {
        body(con);
    } catch (const DiskError& e) {
        // The terminal is given up before the message is written to stderr.
        terminal->release();
        const std::string subject = cp437_to_utf8(e.subject());
        // An empty subject takes its separator with it: `menu: A.TXT: disk error 53 (file not
        // found)` becomes `menu: disk error 53 (file not found)`.
        std::fprintf(stderr, "%s: %s%sdisk error %d (%s)\n", name, subject.c_str(),
                     subject.empty() ? "" : ": ", e.number(), describe_disk_error(e.number()));
        return 1;
    }
    return 0;
}

}  // namespace console
