// See format.hpp: what the format command says of a drive that is a host folder, which
// the disk room empties or refuses (disk/host/folder_format.hpp).
#include <cstdio>
#include <cstring>
#include <string>

#include "disk/host/folder_format.hpp"
#include "format.hpp"
#include "text/printable.hpp"

namespace stand_ins {

// Empties the folder through format_folder, then turns its verdict into a message and the Outcome
// that steers the dialogue in main. A refused folder ends the program at once, while the other
// outcomes lead on to the "Format another" question. Removal failures are passed to report through
// the callback.
Outcome format_directory(const std::string& root, char letter) {
    using Verdict = console::FolderFormat::Verdict;
    const std::string drive = std::string(1, letter) + ":";
    const console::FolderFormat done = console::format_folder(
        root, [](const std::string& where, const char* why) { report(where, why); });
    switch (done.verdict) {
        case Verdict::emptied:
            say_complete(done.total_bytes, done.free_bytes);
            return Outcome::complete;
        case Verdict::no_marker:
            // The path goes through printable here; the calls of report pass it raw, since report
            // masks controls itself.
            say("Drive " + drive + " (" + console::printable(root) +
                ") is not a diskette: it holds no " + console::diskette_marker +
                " marker file.\nNothing was changed. Creating the marker lets format erase "
                "everything in that directory.\n");
            return Outcome::refused;
        case Verdict::unreadable:
            report(drive + " (" + root + ")", std::strerror(done.error));
            // Unlike a missing marker, this lets the user try again, though the exit status
            // becomes 1.
            return Outcome::unchanged;
        case Verdict::not_complete:
            break;
    }
    std::printf("\nFormat not complete: %d %s could not be removed.\n\n", done.left,
                done.left == 1 ? "entry" : "entries");
    // Counts as a change in format_drive, since some entries may already be gone.
    return Outcome::failed;
}

}  // namespace stand_ins
