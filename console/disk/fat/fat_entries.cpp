// See fat_entries.hpp.
#include "disk/fat/fat_entries.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "text/cp437.hpp"

namespace console::fat {
namespace {

constexpr int max_long_name_parts = 20;  // 255 characters, 13 a part

// Widened to 32 bits so that the caller can shift a high half up by 16 when it puts the file size
// together.
std::uint32_t le16(std::span<const std::uint8_t, record_bytes> r, std::size_t at) {
    return r[at] | (std::uint32_t{r[at + 1]} << 8);
}

bool control_unit(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Characters neither kind of name may hold, the tools' wildcards among them. An 8.3 name
// holds no dot either, and no blank first; the signs DOS refused but no tool misreads
// (+ , ; =), and blanks inside, pass, as fsck.fat lets them pass.
constexpr std::string_view not_in_long_names = "\"*/:<>?\\|";
constexpr std::string_view not_in_short_names = "\"*./:<>?[\\]|";

// Each byte's verdict in an 8.3 name, looked up rather than searched for: every record of
// every directory passes here on every read.
constexpr std::uint8_t control_byte = 1, forbidden_byte = 2;
constexpr std::array<std::uint8_t, 256> short_name_bytes = [] {
    std::array<std::uint8_t, 256> verdict{};
    for (int b = 0; b < 0x20; ++b)
        verdict[b] = control_byte;
    verdict[0x7F] = control_byte;
    for (const char c : not_in_short_names)
        verdict[static_cast<unsigned char>(c)] |= forbidden_byte;
    return verdict;
}();

// The length of `part` without its trailing blanks.
std::size_t trimmed_length(std::span<const std::uint8_t> part) {
    std::size_t n = part.size();
    while (n > 0 && part[n - 1] == ' ')
        --n;
    return n;
}

// The entry an 8.3 record at `offset` holds, before any long name is joined to it.
Entry short_entry(std::span<const std::uint8_t, record_bytes> r, std::uint64_t offset) {
    Entry e;
    std::copy(r.begin(), r.begin() + 11, e.stored_name.begin());
    e.short_name = short_name_from(e.stored_name);
    e.attributes = r[11];
    e.case_flags = r[12];
    e.start_cluster = le16(r, 26);
    e.size = le16(r, 28) | (le16(r, 30) << 16);
    e.offset = offset;
    if (!e.dot() && !e.volume_label()) {
        // A first 0x05 stands for 0xE5 (σ).
        std::uint8_t found = r[0] == kanji_e5 ? 0 : short_name_bytes[r[0]];
        for (std::size_t i = 1; i < 11; ++i)
            found |= short_name_bytes[r[i]];
        e.control_in_name = (found & control_byte) != 0;
        e.forbidden_in_name = (found & forbidden_byte) != 0 || r[0] == ' ';
    }
    return e;
}

// The long name the UTF-16 `units` of its parts spell, in UTF-8, with what it holds that no
// name may marked on `e`. The name ends at a unit of 0; the units after it are padding.
std::string long_name_of(const std::vector<std::uint16_t>& units, Entry& e) {
    std::string utf8;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // Half a pair names no character: shown as the replacement, never acted on.
            c = 0xFFFD;
            e.forbidden_in_name = true;
        }
        if (control_unit(c))
            e.control_in_name = true;
        else if (!allowed_in_long_name(c))
            e.forbidden_in_name = true;
        append_utf8(utf8, c);
    }
    return utf8;
}

}  // namespace

bool allowed_in_long_name(char32_t c) {
    if (control_unit(c) || (c >= 0xD800 && c < 0xE000)) return false;
    return c >= 0x80 || not_in_long_names.find(static_cast<char>(c)) == std::string_view::npos;
}

std::string short_name_from(std::span<const std::uint8_t, 11> stored) {
    char name[12];  // "NAME    EXT" as "NAME.EXT", made in place and copied once
    std::size_t n = trimmed_length(stored.first(8));
    std::copy_n(stored.begin(), n, name);
    if (n > 0 && stored[0] == kanji_e5) name[0] = static_cast<char>(deleted_mark);
    if (const std::size_t ext = trimmed_length(stored.subspan(8, 3)); ext > 0) {
        name[n++] = '.';
        std::copy_n(stored.begin() + 8, ext, name + n);
        n += ext;
    }
    return std::string(name, n);
}

// Rotates the sum right by one bit and adds the next byte, modulo 256: a sum of 0x03 turns into
// 0x81 before the byte is added. It needs the raw stored bytes, with a leading 0x05 left as it is.
std::uint8_t short_name_checksum(std::span<const std::uint8_t, 11> stored_name) {
    std::uint8_t sum = 0;
    for (std::uint8_t b : stored_name)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + b);
    return sum;
}

void RecordDecoder::drop_pending() {
    if (expected_ != 0 || !units_.empty()) ++broken_;
    units_.clear();
    pending_slots_.clear();
    pending_bytes_.clear();
    expected_ = 0;
}

void RecordDecoder::keep_pending(std::span<const std::uint8_t, record_bytes> r,
                                 std::uint64_t offset) {
    pending_slots_.push_back(offset);
    pending_bytes_.insert(pending_bytes_.end(), r.begin(), r.end());
}

bool RecordDecoder::add(std::span<const std::uint8_t, record_bytes> r, std::uint64_t offset) {
    if (ended_) return false;
    if (r[0] == 0) {
        drop_pending();
        ended_ = true;
        end_mark_ = offset;
        return false;
    }
    if (r[0] == deleted_mark)
        drop_pending();
    else if ((r[11] & 0x3F) == attribute::long_name_part)
        add_long_name_part(r, offset);
    else
        add_short_record(r, offset);
    return true;
}

void RecordDecoder::add_long_name_part(std::span<const std::uint8_t, record_bytes> r,
                                       std::uint64_t offset) {
    const int part = r[0] & 0x1F;
    const bool first_stored = (r[0] & last_part_flag) != 0;
    const bool well_formed = part >= 1 && part <= max_long_name_parts && r[12] == 0 &&
                             le16(r, 26) == 0 && (r[0] & 0xA0) == 0;
    if (first_stored) {
        drop_pending();
        if (!well_formed) {
            ++broken_;
            return;
        }
        units_.assign(units_per_part * static_cast<std::size_t>(part), 0xFFFF);
        checksum_ = r[13];
    } else if (!well_formed || expected_ == 0 || part != expected_ || r[13] != checksum_) {
        drop_pending();
        ++broken_;
        return;
    }
    const std::size_t base = units_per_part * static_cast<std::size_t>(part - 1);
    for (std::size_t i = 0; i < units_per_part; ++i)
        units_[base + i] = static_cast<std::uint16_t>(le16(r, long_name_unit_offsets[i]));
    keep_pending(r, offset);
    expected_ = part - 1;
    if (expected_ == 0) expected_ = -1;  // every part is there: the 8.3 record is next
}

void RecordDecoder::add_short_record(std::span<const std::uint8_t, record_bytes> r,
                                     std::uint64_t offset) {
    Entry e = short_entry(r, offset);
    if (expected_ == -1 && short_name_checksum(r.first<11>()) == checksum_ && !e.volume_label())
        take_long_name(e);
    else
        drop_pending();
    e.slots.push_back(offset);
    if (e.slot_bytes.empty())
        e.slot_bytes.assign(r.begin(), r.end());
    else
        e.slot_bytes.insert(e.slot_bytes.end(), r.begin(), r.end());
    entries_.push_back(std::move(e));
}

void RecordDecoder::take_long_name(Entry& e) {
    std::string utf8 = long_name_of(units_, e);
    if (utf8.empty()) {
        ++broken_;
    } else {
        e.long_name = std::move(utf8);
        e.slots = std::move(pending_slots_);
        e.slot_bytes = std::move(pending_bytes_);
    }
    units_.clear();
    pending_slots_.clear();
    pending_bytes_.clear();
    expected_ = 0;
}

std::vector<Entry> RecordDecoder::take_entries() {
    // A directory may fill its clusters without an end mark, so parts left over are counted only
    // here. Read broken_long_names after this call, not before.
    if (!ended_) drop_pending();
    return std::move(entries_);
}

}  // namespace console::fat
