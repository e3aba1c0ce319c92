// The journal of one change to a diskette, and what the diskette holds against it. It
// keeps what a roll back needs and what tells that it may be made: the diskette's size
// and boot sector, for each sector the change writes its offset, its old bytes and a hash
// of its new ones, and a hash of every other sector the change must leave as it is (the
// FAT and the directories), with a checksum written last. Where journals live is
// journal_dir.hpp's; writing one, the change and its roll back are fat_commit.hpp's.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/fat/image_bytes.hpp"

namespace console::fat {

// The bytes a change puts at one place of the diskette: a whole sector, or several.
struct SectorWrite {
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// What a change does to a diskette: the bytes it writes, in order of their offsets, none
// overlapping another, and the stretches it must leave as they are (each a Stretch).
struct Change {
    std::vector<SectorWrite> writes;
    std::vector<Stretch> kept;
};

// How many bytes of the first sector identify the diskette: its boot sector proper.
inline constexpr std::size_t boot_bytes = 512;

struct Journal {
    std::uint64_t image_bytes = 0;
    std::vector<std::uint8_t> boot;  // the first boot_bytes, as they were
    struct Written {
        std::uint64_t offset = 0;
        std::vector<std::uint8_t> old_bytes;
        std::uint64_t new_hash = 0;
    };
    std::vector<Written> written;
    struct Kept {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
        std::uint64_t hash = 0;
    };
    std::vector<Kept> kept;
};

// The hash of `bytes` that a journal keeps.
std::uint64_t journal_hash(std::span<const std::uint8_t> bytes);

// The journal's bytes: everything but the checksum, and the checksum, written after.
struct EncodedJournal {
    std::vector<std::uint8_t> body;
    std::vector<std::uint8_t> checksum;
};
EncodedJournal encode_journal(const Journal& journal);

// The journal `bytes` hold, or nothing when they are not a whole journal with its checksum.
std::optional<Journal> decode_journal(std::span<const std::uint8_t> bytes);
// Whether `bytes` start as a journal of another layout does, which this program cannot
// read: not one cut short, and not to be removed.
bool journal_of_another_version(std::span<const std::uint8_t> bytes);

// What the diskette holds against `journal`, as the look `now` reads it.
enum class JournalMatch {
    other_diskette,  // its size or boot sector are not the journal's: the journal is another's
    old_bytes,       // every written sector holds its old bytes, every kept one its hash
    new_bytes,       // every written sector holds its new bytes, every kept one its hash
    mixed,           // each written sector its old or its new bytes, every kept one its hash
    neither,         // some sector holds other bytes
};
// A read that fails raises its host number, naming `subject`.
JournalMatch match_journal(const Journal& journal, ImageBytes& now);

}  // namespace console::fat
