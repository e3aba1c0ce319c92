// See fat_table.hpp.
#include "disk/fat/fat_table.hpp"

namespace console::fat {

Table::Table(const Layout& layout, std::span<const std::uint8_t> copy)
    : end_from_(layout.fat_bits == 12 ? 0xFF8 : 0xFFF8),
      last_cluster_(layout.last_cluster()),
      bits_(layout.fat_bits) {
    const std::uint32_t count = layout.cluster_count + first_cluster;
    values_.resize(count);
    if (bits_ == 16) {
        for (std::uint32_t n = 0; n < count && std::size_t{n} * 2 + 1 < copy.size(); ++n)
            values_[n] = static_cast<std::uint16_t>(copy[n * 2] | (copy[n * 2 + 1] << 8));
        return;
    }
    // Two entries share three bytes: the even one takes the low twelve bits. A copy too
    // short for every entry leaves the rest 0.
    for (std::uint32_t n = 0; n < count; n += 2) {
        const std::size_t at = std::size_t{n} / 2 * 3;
        if (at + 1 >= copy.size()) break;
        const std::uint32_t low = copy[at], middle = copy[at + 1];
        values_[n] = static_cast<std::uint16_t>(low | ((middle & 0x0F) << 8));
        if (n + 1 >= count || at + 2 >= copy.size()) break;
        values_[n + 1] = static_cast<std::uint16_t>((middle >> 4) | (copy[at + 2] << 4));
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

Chain walk_chain(const Layout& layout, const Table& table, std::uint32_t start) {
    Chain chain;
    walk_chain(layout, table, start, chain);
    return chain;
}

void walk_chain(const Layout& layout, const Table& table, std::uint32_t start, Chain& chain) {
    chain.clusters.clear();
    chain.end = ChainEnd::end_mark;
    if (!layout.is_cluster(start)) {
        chain.end = ChainEnd::out_of_range;
        return;
    }
    // A cluster's next is fixed, so a chain that meets a cluster twice loops for ever, and
    // one that ends does so within the count of clusters, never meeting one twice: only a
    // chain that runs past that count needs to be walked again to find where it loops.
    std::uint32_t at = start;
    for (std::uint32_t steps = 0; steps <= layout.cluster_count; ++steps) {
        chain.clusters.push_back(at);
        const std::uint32_t next = table.value(at);
        if (table.end_of_chain(next)) return;
        if (next == 0) {
            chain.end = ChainEnd::free_cluster;
            return;
        }
        if (table.bad_cluster(next)) {
            chain.end = ChainEnd::bad_cluster;
            return;
        }
        if (!layout.is_cluster(next)) {
            chain.end = ChainEnd::out_of_range;
            return;
        }
        at = next;
    }
    chain.clusters.clear();
    chain.end = ChainEnd::loop;
    std::vector<bool> seen(std::size_t{layout.last_cluster()} + 1);
    for (at = start; !seen[at]; at = table.value(at)) {
        seen[at] = true;
        chain.clusters.push_back(at);
    }
}

}  // namespace console::fat
