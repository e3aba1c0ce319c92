// See fat_layout.hpp. Every value is checked against its range before it is used in a
// sum, so that nothing later can overflow or read outside the image.
#include "disk/fat/fat_layout.hpp"

namespace console::fat {
namespace {

std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (std::uint32_t{b[at + 1]} << 8);
}

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return le16(b, at) | (le16(b, at + 2) << 16);
}

bool power_of_two(std::uint32_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

// Below this many clusters a FAT is FAT12, below the next FAT16; the rule every FAT
// implementation shares, whatever the boot sector's label says.
constexpr std::uint32_t fat16_from = 4085;
constexpr std::uint32_t fat32_from = 65525;

}  // namespace

std::optional<Layout> parse_boot_sector(std::span<const std::uint8_t> boot) {
    if (boot.size() < 512) return std::nullopt;
    Layout l;
    l.bytes_per_sector = le16(boot, 11);
    l.sectors_per_cluster = boot[13];
    l.reserved_sectors = le16(boot, 14);
    l.fat_count = boot[16];
    l.root_entries = le16(boot, 17);
    l.total_sectors = le16(boot, 19);
    if (l.total_sectors == 0) l.total_sectors = le32(boot, 32);
    l.media = boot[21];
    l.sectors_per_fat = le16(boot, 22);

    if (!power_of_two(l.bytes_per_sector) || l.bytes_per_sector < 512 || l.bytes_per_sector > 4096)
        return std::nullopt;
    if (!power_of_two(l.sectors_per_cluster) || l.sectors_per_cluster > 128) return std::nullopt;
    if (l.reserved_sectors == 0 || l.fat_count == 0 || l.fat_count > 4) return std::nullopt;
    // No root entries or no FAT size: a FAT32 file system, never a diskette's.
    if (l.root_entries == 0 || l.sectors_per_fat == 0) return std::nullopt;
    if (l.media != 0xF0 && l.media < 0xF8) return std::nullopt;

    const std::uint64_t bps = l.bytes_per_sector;
    const std::uint64_t total_bytes = std::uint64_t{l.total_sectors} * bps;
    if (total_bytes > max_image_bytes) return std::nullopt;
    l.file_system_bytes = total_bytes;
    l.fat_offset = l.reserved_sectors * bps;
    l.fat_bytes = l.sectors_per_fat * bps;
    l.root_offset = l.fat_offset + l.fat_count * l.fat_bytes;
    const std::uint64_t root_sectors = (std::uint64_t{l.root_entries} * 32 + bps - 1) / bps;
    l.root_bytes = std::uint64_t{l.root_entries} * 32;
    l.data_offset = l.root_offset + root_sectors * bps;
    if (l.data_offset >= total_bytes) return std::nullopt;

    l.cluster_bytes = l.sectors_per_cluster * l.bytes_per_sector;
    if (l.cluster_bytes > 64u * 1024) return std::nullopt;
    l.cluster_count = static_cast<std::uint32_t>((total_bytes - l.data_offset) / l.cluster_bytes);
    if (l.cluster_count == 0 || l.cluster_count >= fat32_from) return std::nullopt;
    l.fat_bits = l.cluster_count < fat16_from ? 12 : 16;
    // The FAT must hold an entry for every cluster, the two reserved ones included.
    const std::uint64_t entries = std::uint64_t{l.cluster_count} + first_cluster;
    const std::uint64_t needed = l.fat_bits == 12 ? (entries * 3 + 1) / 2 : entries * 2;
    if (needed > l.fat_bytes) return std::nullopt;
    return l;
}

}  // namespace console::fat
