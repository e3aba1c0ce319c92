// Where a FAT12 or FAT16 diskette keeps its parts, read off its boot sector (the BIOS
// parameter block) and checked before anything else of the image is trusted. The tables,
// the directories and the verdict on them are in the files beside this one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace console::fat {

// The largest image taken for a diskette: a 2.88 MB one with room to spare for the odd
// formats emulators keep. Anything larger is no diskette.
inline constexpr std::uint64_t max_image_bytes = 4u << 20;

inline constexpr std::uint32_t first_cluster = 2;  // clusters 0 and 1 are the FAT's own

struct Layout {
    // As the boot sector gives them.
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t reserved_sectors = 0;
    std::uint32_t fat_count = 0;
    std::uint32_t root_entries = 0;
    std::uint32_t total_sectors = 0;
    std::uint32_t sectors_per_fat = 0;
    std::uint8_t media = 0;

    // What follows from them, in bytes from the image's start.
    int fat_bits = 0;  // 12 or 16, by the count of clusters as the FAT rules tell them
    std::uint32_t cluster_count = 0;
    std::uint32_t cluster_bytes = 0;
    std::uint64_t fat_offset = 0;  // the first copy; the others follow
    std::uint64_t fat_bytes = 0;   // one copy
    std::uint64_t root_offset = 0;
    std::uint64_t root_bytes = 0;
    std::uint64_t data_offset = 0;  // cluster 2
    std::uint64_t file_system_bytes = 0;

    // The highest cluster number a chain may hold.
    std::uint32_t last_cluster() const { return first_cluster + cluster_count - 1; }
    bool is_cluster(std::uint32_t n) const { return n >= first_cluster && n <= last_cluster(); }
    std::uint64_t cluster_offset(std::uint32_t n) const {
        return data_offset + std::uint64_t{n - first_cluster} * cluster_bytes;
    }
};

// The layout the first sector `boot` gives, or nothing when it holds no FAT12 or FAT16
// file system a diskette can have (a value out of its range, parts that overlap or do not
// fit, a FAT too small for its clusters, FAT32).
std::optional<Layout> parse_boot_sector(std::span<const std::uint8_t> boot);

}  // namespace console::fat
