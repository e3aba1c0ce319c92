// See fat_table.hpp.
#include "disk/fat/fat_table.hpp"

namespace console::fat {

// Entries are indexed by cluster number, the two reserved ones included, so 100 clusters give 102
// values.
Table::Table(const Layout& layout, std::span<const std::uint8_t> copy)
    : end_from_(layout.fat_bits == 12 ? 0xFF8 : 0xFFF8),
      last_cluster_(layout.last_cluster()),
      bits_(layout.fat_bits) {
    const std::uint32_t count = layout.cluster_count + first_cluster;
    values_.resize(count);
    for (std::uint32_t n = 0; n < count; ++n) {
        if (bits_ == 16) {
            const std::size_t at = std::size_t{n} * 2;
            // A copy that ends early leaves the remaining entries at 0, which reads as free.
            if (at + 1 >= copy.size()) break;
            values_[n] = static_cast<std::uint16_t>(copy[at] | (copy[at + 1] << 8));
        } else {
            // Two entries share three bytes: the even one takes the low twelve bits.
            const std::size_t at = std::size_t{n} * 3 / 2;
            if (at + 1 >= copy.size()) break;
            const std::uint32_t pair = copy[at] | (copy[at + 1] << 8);
            // With bytes F0 FF FF, entry 0 reads 0xFFF0 and keeps 0xFF0; entry 1 starts at byte 1,
            // reads 0xFFFF and shifts down to 0xFFF.
            values_[n] = static_cast<std::uint16_t>((n & 1) ? pair >> 4 : pair & 0xFFF);
        }
    }
}

bool Table::media_entry_matches(std::uint8_t media) const {
    // Media byte 0xF0 is expected as 0xFF0 in FAT12 and as 0xFFF0 in FAT16.
    const std::uint32_t high = bits_ == 12 ? 0xF00 : 0xFF00;
    return value(0) == (high | media);
}

std::uint32_t Table::free_clusters() const {
    std::uint32_t count = 0;
    for (std::uint32_t n = first_cluster; n <= last_cluster_ && n < values_.size(); ++n)
        count += values_[n] == 0 ? 1 : 0;
    return count;
}

// Clusters reached before any damage stay in the result, so a caller can still claim them.
Chain walk_chain(const Layout& layout, const Table& table, std::uint32_t start) {
    Chain chain;
    if (!layout.is_cluster(start)) {
        chain.end = ChainEnd::out_of_range;
        return chain;
    }
    std::vector<bool> seen(std::size_t{layout.last_cluster()} + 1);
    std::uint32_t at = start;
    // Each step reaches a cluster not seen before, so the loop ends within the count of
    // clusters whatever the table holds.
    for (;;) {
        seen[at] = true;
        chain.clusters.push_back(at);
        const std::uint32_t next = table.value(at);
        // End marks, and the bad mark below, lie above the last cluster, so both are tested before
        // the range check, which would otherwise report them as out of range.
        if (table.end_of_chain(next)) return chain;
        if (next == 0) {
            chain.end = ChainEnd::free_cluster;
            return chain;
        }
        if (table.bad_cluster(next)) {
            chain.end = ChainEnd::bad_cluster;
            return chain;
        }
        if (!layout.is_cluster(next)) {
            chain.end = ChainEnd::out_of_range;
            return chain;
        }
        // A chain 5, 6, 5 stops here with clusters 5 and 6, before 5 is added twice.
        if (seen[next]) {
            chain.end = ChainEnd::loop;
            return chain;
        }
        at = next;
    }
}

}  // namespace console::fat
