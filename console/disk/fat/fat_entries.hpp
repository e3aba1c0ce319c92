// The entries of one FAT directory, decoded from its 32-byte records in the order they
// stand: the 8.3 name as stored (code page 437 bytes), the VFAT long name that goes with
// it (UTF-16 made UTF-8, kept only when its parts and checksum agree with the 8.3
// record, as DOS keeps it), the attributes, size and first cluster, and the records
// themselves, which a change rewrites. Which directories there are and where their
// records lie is fat_image_reader.hpp's.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace console::fat {

namespace attribute {
inline constexpr std::uint8_t read_only = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volume_label = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
inline constexpr std::uint8_t long_name_part = 0x0F;
}  // namespace attribute

inline constexpr std::size_t record_bytes = 32;

// The first byte of a record: a deleted one's, and the one stored for a name that starts
// with 0xE5 (σ in code page 437).
inline constexpr std::uint8_t deleted_mark = 0xE5;
inline constexpr std::uint8_t kanji_e5 = 0x05;

// A long name part: its ordinal's flag on the part stored first (the name's last), and
// where it keeps its 13 UTF-16 units.
inline constexpr std::uint8_t last_part_flag = 0x40;
inline constexpr std::size_t units_per_part = 13;
inline constexpr std::array<std::size_t, units_per_part> long_name_unit_offsets = {
    1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

struct Entry {
    std::array<std::uint8_t, 11> stored_name{};  // the 8.3 name's bytes as the record holds them
    std::string short_name;  // "NAME.EXT" or "NAME", code page 437, a leading 0x05 made 0xE5
    std::string long_name;   // UTF-8; "" when the entry has none (or it was dropped)
    std::uint8_t attributes = 0;
    std::uint8_t case_flags = 0;  // byte 12: which part of the 8.3 name shows in lower case
    std::uint32_t size = 0;
    std::uint32_t start_cluster = 0;
    std::uint64_t offset = 0;  // where the 8.3 record lies in the image
    // Every record of the entry as read, its long name's first and the 8.3 record last:
    // where each lies, and its bytes (32 a record). A change acts on these slots alone,
    // and only while they still hold these bytes.
    std::vector<std::uint64_t> slots;
    std::vector<std::uint8_t> slot_bytes;
    // A control character in either name (a line feed in a long name, say): what shows such
    // a name can be made to show something else, so nothing may act on it.
    bool control_in_name = false;
    // A character no 8.3 or long name may hold (a wildcard, a separator, a blank inside
    // the 8.3 name), which the tools would read as something else.
    bool forbidden_in_name = false;

    bool directory() const { return (attributes & attribute::directory) != 0; }
    bool read_only() const { return (attributes & attribute::read_only) != 0; }
    bool hidden() const { return (attributes & attribute::hidden) != 0; }
    bool system() const { return (attributes & attribute::system) != 0; }
    bool volume_label() const { return (attributes & attribute::volume_label) != 0; }
    bool dot() const { return short_name == "." || short_name == ".."; }
    // The 8.3 record's bytes.
    std::span<const std::uint8_t, record_bytes> record() const {
        return std::span<const std::uint8_t, record_bytes>(
            slot_bytes.data() + slot_bytes.size() - record_bytes, record_bytes);
    }
};

// "NAME.EXT" or "NAME" (code page 437) of an 8.3 name as a record holds it, a leading
// 0x05 made 0xE5.
std::string short_name_from(std::span<const std::uint8_t, 11> stored_name);

// Whether a long name may hold `c`: no control character, none that separates or is a
// wildcard, no half of a UTF-16 pair. What the reader takes, and all a writer may make.
bool allowed_in_long_name(char32_t c);

// The checksum of an 8.3 name that each of its long name's records carries.
std::uint8_t short_name_checksum(std::span<const std::uint8_t, 11> stored_name);

// Takes a directory's records one by one, in order, across its clusters.
class RecordDecoder {
  public:
    // Adds the record `record`, which lies at `offset` in the image. False once the
    // directory's end mark (a record starting with 0) has been seen: nothing after it is
    // read, as DOS reads nothing after it.
    bool add(std::span<const std::uint8_t, record_bytes> record, std::uint64_t offset);
    // The entries, once every record has been added.
    std::vector<Entry> take_entries();
    // Long names dropped, as DOS drops them: parts out of sequence, a checksum that is not
    // the 8.3 record's, parts with no 8.3 record after them, reserved fields set.
    std::uint32_t broken_long_names() const { return broken_; }
    bool ended() const { return ended_; }
    // Where the end mark lies, once seen.
    std::uint64_t end_mark() const { return end_mark_; }

  private:
    void add_long_name_part(std::span<const std::uint8_t, record_bytes> record,
                            std::uint64_t offset);
    // An 8.3 record: an entry, with the long name pending before it when that is its own.
    void add_short_record(std::span<const std::uint8_t, record_bytes> record, std::uint64_t offset);
    // Gives `entry` the pending long name and its records, unless the name is empty.
    void take_long_name(Entry& entry);
    void drop_pending();
    void keep_pending(std::span<const std::uint8_t, record_bytes> record, std::uint64_t offset);
    std::vector<Entry> entries_;
    std::vector<std::uint16_t> units_;  // the pending long name, 13 units a part
    std::vector<std::uint64_t> pending_slots_;
    std::vector<std::uint8_t> pending_bytes_;
    int expected_ = 0;  // the next part's number; 0 when none is pending
    std::uint8_t checksum_ = 0;
    std::uint32_t broken_ = 0;
    bool ended_ = false;
    std::uint64_t end_mark_ = 0;
};

}  // namespace console::fat
