// See format.hpp: what the format command says of a drive that is a diskette image or a
// diskette drive's device, which the disk room formats or refuses
// (disk/fat/fat_format.hpp), and with which outcome the dialogue goes on.
#include <cstdio>
#include <string>

#include "disk/fat/fat_format.hpp"
#include "format.hpp"
#include "text/printable.hpp"

namespace stand_ins {
namespace {

using console::fat::FormatResult;
using console::fat::FormatVerdict;

// Formats a diskette image or device through the disk room and turns each verdict into a message
// and an Outcome. image_size_refused runs first, before the diskette is asked for, and
// format_image runs after Enter; both word a bad size through size_words, so the two refusals read
// alike. A refused outcome ends the program, while unchanged and failed set exit status 1 and
// still lead to the "Format another" question.
std::string drive_name(const std::string& path, char letter) {
    return std::string(1, letter) + ": (" + console::printable(path) + ")";
}

// "163840 bytes (160 KB), 184320 (180 KB), ... or 2949120 (2.88 MB)"
std::string sizes_made() {
    const auto all = console::fat::capacities();
    std::string sizes;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The test for the first entry comes before the test for the last, so a list of one would
        // get no " or ". Only the first size carries the word "bytes".
        sizes += i == 0 ? "" : i + 1 == all.size() ? " or " : ", ";
        sizes += std::to_string(all[i].bytes) + (i == 0 ? " bytes (" : " (") + all[i].name + ")";
    }
    return sizes;
}

// What the drive holds is no diskette format makes: format ends.
Outcome not_a_diskette(const std::string& drive, const std::string& why) {
    // `why` has to continue the sentence that the drive's name begins, as in "Drive A: (disk.img)
    // holds no FAT file system".
    say("Drive " + drive + " " + why + "\nNothing was changed.\n");
    return Outcome::refused;
}

// Why a size is refused, or "" for a size format makes.
std::string size_words(const FormatResult& r) {
    // For 1000000 bytes and odd_size the text begins "holds 1000000 bytes, a size format does not
    // make."
    const std::string holds = "holds " + std::to_string(r.bytes) + " bytes, ";
    if (r.verdict == FormatVerdict::too_large)
        return holds +
               "more than a 2.88 MB diskette: it is not a diskette, and format leaves it "
               "alone.";
    if (r.verdict == FormatVerdict::odd_size)
        return holds + "a size format does not make. It makes diskettes of " + sizes_made() +
               ", and leaves this file alone.";
    return "";
}

// The tools' lines, one after another, controls shown as `?`.
std::string one_line(std::string words) {
    // Line ends at the close go first, or each would become a stray "; ". "a\nb\n\n" is cut to
    // "a\nb" and ends as "a; b".
    while (!words.empty() && words.back() == '\n')
        words.pop_back();
    for (auto at = words.find('\n'); at != std::string::npos; at = words.find('\n', at))
        words.replace(at, 1, "; ");
    // Last, because printable would turn the line breaks into `?` before they could become "; ".
    return console::printable(words);
}

}  // namespace

bool image_size_refused(const std::string& path, char letter) {
    const auto refused = console::fat::size_refused(path);
    if (!refused) return false;
    // The Outcome is dropped: the true returned below is what makes main stop with status 1.
    not_a_diskette(drive_name(path, letter), size_words(*refused));
    return true;
}

Outcome format_image(const std::string& path, char letter) {
    const std::string drive = drive_name(path, letter);
    const FormatResult r = console::fat::format_diskette(path);
    switch (r.verdict) {
        case FormatVerdict::formatted:
            say_complete(r.total_bytes, r.free_bytes);
            return Outcome::complete;
        case FormatVerdict::no_tool:
            say("Cannot format drive " + drive +
                ": mformat was not found. Install the Debian package mtools "
                "(apt-get install mtools).\nNothing was changed.\n");
            // Another diskette would not help without the tool, so the dialogue ends here.
            return Outcome::refused;
        case FormatVerdict::not_a_diskette:
            return not_a_diskette(drive, "is not a diskette image or a diskette drive.");
        case FormatVerdict::size_unknown:
            return not_a_diskette(drive,
                                  "is a device whose size cannot be read: it is not a diskette.");
        case FormatVerdict::too_large:
        case FormatVerdict::odd_size:
            // size_words has text for just these two verdicts; with another one the sentence would
            // break off after the drive's name.
            return not_a_diskette(drive, size_words(r));
        case FormatVerdict::no_file_system:
            return not_a_diskette(drive,
                                  "holds no FAT file system: it is not a diskette image, and "
                                  "format leaves it alone.");
        case FormatVerdict::dangling_link:
            return not_a_diskette(drive,
                                  "is a symbolic link to nothing. Make the image it leads to "
                                  "first, or point it at one.");
        case FormatVerdict::not_an_image_name:
            return not_a_diskette(
                drive,
                "does not exist. Format makes a new diskette image only under a name ending in "
                ".img, .ima, .dsk or .vfd. To use this name, make the file first (touch it, or "
                "/usr/sbin/mkfs.fat -C NAME 1440); for a folder, make the folder.");
        case FormatVerdict::changed:
            return not_a_diskette(drive, "changed while it was being checked.");
        case FormatVerdict::no_medium:
            say("\nNo disk inserted in drive " + drive + ", or drive door open.\n\n");
            // From here on the trouble may pass (a disk put in, a lock released), so the outcome
            // is unchanged and the user is offered another try.
            return Outcome::unchanged;
        case FormatVerdict::write_protected:
            say("\nDisk is write-protected. Nothing was changed.\n\n");
            return Outcome::unchanged;
        case FormatVerdict::locked:
            say("\nDrive " + drive +
                " is in use: another program holds it locked. Nothing was changed.\n\n");
            return Outcome::unchanged;
        case FormatVerdict::failed:
            // The temporary string from one_line lives until the whole call ends, so the pointer
            // stays valid inside report.
            report(drive, one_line(r.why).c_str());
            say("Nothing was changed.\n");
            return Outcome::unchanged;
        case FormatVerdict::not_complete:
            break;
    }
    // Reached by not_complete alone, the one case that leaves the switch by break.
    report(drive, one_line(r.why).c_str());
    if (r.unchanged) {
        std::printf("\nFormat not complete. Nothing was changed.\n\n");
        // Keeps the `changed` flag in format.cpp at 0, so Ctrl+C at the next question still says
        // that nothing was changed. The failed outcome below sets the flag and silences that line.
        return Outcome::unchanged;
    }
    std::printf("\nFormat not complete.\n\n");
    return Outcome::failed;
}

}  // namespace stand_ins
