// See fat_journal.hpp. The layout, every number little-endian: "TWKJRNL2"; the diskette's
// size (8 bytes); the boot sector's length (4) and bytes; the count of written stretches
// (4), each with its offset (8), length (4), the hash of its new bytes (8) and its old
// bytes; the count of kept stretches (4), each with its offset (8), length (4) and hash
// (8); then the checksum, the hash of all that (8).
#include "disk/fat/fat_journal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "disk/fat/fat_layout.hpp"

namespace console::fat {
namespace {

// The last character is the layout's version: "1" hashed with FNV-1a.
constexpr std::string_view magic = "TWKJRNL2";

// A journal no diskette could make: more than its size, more stretches than it has sectors.
constexpr std::uint64_t most_bytes = max_image_bytes;
constexpr std::uint32_t most_stretches = max_image_bytes / 512;

// The `width` bytes at `at`, little-endian.
std::uint64_t le(const std::uint8_t* at, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= std::uint64_t{at[i]} << (8 * i);
    return value;
}

// Eight bytes at `at`, little-endian, in one load where the machine is little-endian.
std::uint64_t le64(const std::uint8_t* at) {
    if constexpr (std::endian::native != std::endian::little) return le(at, 8);
    std::uint64_t value = 0;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void put(std::vector<std::uint8_t>& out, std::uint64_t value, int width) {
    std::uint8_t bytes[8];
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    out.insert(out.end(), bytes, bytes + width);
}

class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool take(std::uint64_t& value, int width) {
        if (bytes_.size() - at_ < static_cast<std::size_t>(width)) return false;
        value = 0;
        for (int i = 0; i < width; ++i)
            value |= std::uint64_t{bytes_[at_++]} << (8 * i);
        return true;
    }
    bool take(std::vector<std::uint8_t>& out, std::uint64_t length) {
        if (bytes_.size() - at_ < length) return false;
        out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                   bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + length));
        at_ += length;
        return true;
    }
    bool at_end() const { return at_ == bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

// XXH64 (seed 0): the journal tells a torn or cut-off write and a changed sector from the
// bytes it expects, not an attacker's forgery (the journal's folder is the user's alone, and
// whoever can write the diskette can change it anyway). This hash is published, small and
// takes eight bytes a step in four lanes, so a change's hundreds of kilobytes cost little.
std::uint64_t journal_hash(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t p1 = 0x9E3779B185EBCA87ULL, p2 = 0xC2B2AE3D27D4EB4FULL,
                            p3 = 0x165667B19E3779F9ULL, p4 = 0x85EBCA77C2B2AE63ULL,
                            p5 = 0x27D4EB2F165667C5ULL;
    const auto round = [&](std::uint64_t acc, std::uint64_t input) {
        return std::rotl(acc + input * p2, 31) * p1;
    };
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    std::uint64_t h = p5;
    if (bytes.size() >= 32) {
        std::uint64_t v1 = p1 + p2, v2 = p2, v3 = 0, v4 = 0 - p1;
        for (; end - at >= 32; at += 32) {
            v1 = round(v1, le64(at));
            v2 = round(v2, le64(at + 8));
            v3 = round(v3, le64(at + 16));
            v4 = round(v4, le64(at + 24));
        }
        h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
        for (const std::uint64_t v : {v1, v2, v3, v4})
            h = (h ^ round(0, v)) * p1 + p4;
    }
    h += bytes.size();
    for (; end - at >= 8; at += 8)
        h = std::rotl(h ^ round(0, le64(at)), 27) * p1 + p4;
    if (end - at >= 4) {
        h = std::rotl(h ^ (le(at, 4) * p1), 23) * p2 + p3;
        at += 4;
    }
    for (; at < end; ++at)
        h = std::rotl(h ^ (*at * p5), 11) * p1;
    h = (h ^ (h >> 33)) * p2;
    h = (h ^ (h >> 29)) * p3;
    return h ^ (h >> 32);
}

EncodedJournal encode_journal(const Journal& j) {
    EncodedJournal e;
    std::vector<std::uint8_t>& out = e.body;
    // Made at its size at once: a format's journal holds hundreds of kilobytes.
    std::size_t size = magic.size() + 8 + 4 + j.boot.size() + 4 + 4 + j.kept.size() * 20;
    for (const auto& w : j.written)
        size += 20 + w.old_bytes.size();
    out.reserve(size);
    out.assign(magic.begin(), magic.end());
    put(out, j.image_bytes, 8);
    put(out, j.boot.size(), 4);
    out.insert(out.end(), j.boot.begin(), j.boot.end());
    put(out, j.written.size(), 4);
    for (const auto& w : j.written) {
        put(out, w.offset, 8);
        put(out, w.old_bytes.size(), 4);
        put(out, w.new_hash, 8);
        out.insert(out.end(), w.old_bytes.begin(), w.old_bytes.end());
    }
    put(out, j.kept.size(), 4);
    for (const auto& k : j.kept) {
        put(out, k.offset, 8);
        put(out, k.length, 4);
        put(out, k.hash, 8);
    }
    put(e.checksum, journal_hash(out), 8);
    return e;
}

bool journal_of_another_version(std::span<const std::uint8_t> bytes) {
    const std::string_view name = magic.substr(0, magic.size() - 1);
    return bytes.size() >= magic.size() && std::equal(name.begin(), name.end(), bytes.begin()) &&
           bytes[magic.size() - 1] != magic.back();
}

std::optional<Journal> decode_journal(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < magic.size() + 8 || !std::equal(magic.begin(), magic.end(), bytes.begin()))
        return std::nullopt;
    const auto body = bytes.first(bytes.size() - 8);
    Reader checksum(bytes.last(8));
    std::uint64_t sum = 0;
    if (!checksum.take(sum, 8) || sum != journal_hash(body)) return std::nullopt;

    Reader in(body.subspan(magic.size()));
    Journal j;
    std::uint64_t length = 0, count = 0;
    if (!in.take(j.image_bytes, 8) || !in.take(length, 4) || length > most_bytes ||
        !in.take(j.boot, length) || !in.take(count, 4) || count > most_stretches)
        return std::nullopt;
    j.written.resize(count);
    for (auto& w : j.written)
        if (!in.take(w.offset, 8) || !in.take(length, 4) || length > most_bytes ||
            !in.take(w.new_hash, 8) || !in.take(w.old_bytes, length))
            return std::nullopt;
    if (!in.take(count, 4) || count > most_stretches) return std::nullopt;
    j.kept.resize(count);
    for (auto& k : j.kept) {
        std::uint64_t kept_length = 0;
        if (!in.take(k.offset, 8) || !in.take(kept_length, 4) || !in.take(k.hash, 8))
            return std::nullopt;
        k.length = static_cast<std::uint32_t>(kept_length);
    }
    if (!in.at_end()) return std::nullopt;
    return j;
}

JournalMatch match_journal(const Journal& j, ImageBytes& now) {
    if (j.image_bytes != now.image_bytes()) return JournalMatch::other_diskette;
    std::vector<Stretch> wanted = {{0, static_cast<std::uint32_t>(j.boot.size())}};
    for (const auto& w : j.written)
        wanted.push_back({w.offset, static_cast<std::uint32_t>(w.old_bytes.size())});
    for (const auto& k : j.kept)
        wanted.push_back({k.offset, k.length});
    now.read_ahead(std::move(wanted));
    // Whose diskette this is comes first: an erase or a rename never writes the boot
    // sector, so another diskette of the same size differs there before anywhere else.
    // It is the one the journal names, or the new one a format wrote there.
    const auto boot = now.at(0, j.boot.size());
    if (!std::equal(boot.begin(), boot.end(), j.boot.begin(), j.boot.end())) {
        const auto first = std::find_if(j.written.begin(), j.written.end(),
                                        [](const Journal::Written& w) { return w.offset == 0; });
        if (first == j.written.end() ||
            journal_hash(now.at(0, first->old_bytes.size())) != first->new_hash)
            return JournalMatch::other_diskette;
    }
    bool any_old = false, any_new = false;
    for (const auto& w : j.written) {
        const auto bytes = now.at(w.offset, w.old_bytes.size());
        if (std::equal(bytes.begin(), bytes.end(), w.old_bytes.begin(), w.old_bytes.end()))
            any_old = true;
        else if (journal_hash(bytes) == w.new_hash)
            any_new = true;
        else
            return JournalMatch::neither;
    }
    for (const auto& k : j.kept)
        if (journal_hash(now.at(k.offset, k.length)) != k.hash) return JournalMatch::neither;
    if (any_old && any_new) return JournalMatch::mixed;
    return any_new ? JournalMatch::new_bytes : JournalMatch::old_bytes;
}

}  // namespace console::fat
