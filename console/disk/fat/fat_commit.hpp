// A change written to a diskette all or nothing, through its journal, and a journal a
// change cut short left behind, settled before anything else is done with its diskette.
// Both run only while the caller holds the diskette's lock. The journal's layout is
// fat_journal.hpp's, its place journal_dir.hpp's; what a change writes is its planner's
// (fat_writer.hpp for erase and rename; a format sends a whole image or a system area).
#pragma once

#include <functional>
#include <string>

#include "disk/fat/fat_journal.hpp"
#include "disk/fat/write_seam.hpp"

namespace console::fat {

// The diskette a change is written to, and where its journal goes.
struct Target {
    int fd = -1;  // open for writing, locked
    std::uint64_t image_bytes = 0;
    WriteSeam* seam = nullptr;
    int journal_dir = -1;
    std::string journal_name;
    std::string subject;  // what errors name
};

// Writes `change`, planned on the diskette as the look `now` read it under the lock: the
// journal written and synced, and its folder; the sectors written and synced; the diskette
// read again in a look of its own, holding every written sector's new bytes and every kept
// one's old ones, and `holds_the_change` asked of that look whether it holds exactly the
// change; the journal removed and its folder synced. A call that fails, or a check that
// does not hold, rolls the diskette back from the journal and raises the failure's host
// number (72 for a check); a roll back that fails too keeps the journal and raises 72.
void commit(const Target& target, ImageBytes& now, const Change& change,
            const std::function<bool(ImageBytes& after)>& holds_the_change);

// What was found and done with the diskette's journal.
enum class Settled {
    none,            // there is none
    cut_short,       // no valid checksum on a sound or blank diskette: cut short before
                     // any sector was written, removed
    rolled_back,     // every sector holds its old or its new bytes: rolled back, removed
    other_diskette,  // its size or boot sector are another diskette's: left alone
};
// Settles the journal of `target`'s diskette. One whose sectors hold other bytes, or one
// without a valid checksum on a diskette that is neither sound nor blank, raises 72 and is
// kept.
Settled settle_journal(const Target& target);

// The journal `name` in the folder open on `dir_fd`, and what the diskette open on `fd`
// (of `image_bytes`) holds against it, without changing either; nothing when there is
// none.
struct JournalLook {
    Settled would_be = Settled::none;
    bool mismatch = false;    // the diskette holds other bytes: the journal is kept, 72
    bool foreign = false;     // another version of the program wrote it: kept, 72
    bool unreadable = false;  // no valid checksum, and the diskette is not sound: kept, 72
};
JournalLook look_at_journal(int dir_fd, const std::string& name, int fd, std::uint64_t image_bytes,
                            const std::string& subject);

}  // namespace console::fat
