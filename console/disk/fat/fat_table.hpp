// The file allocation table of a FAT12 or FAT16 diskette, decoded from one copy's bytes,
// and the walk along one cluster chain, bounded by the count of clusters so that no
// damaged table can make it run on. The layout is in fat_layout.hpp.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "disk/fat/fat_layout.hpp"

namespace console::fat {

class Table {
  public:
    // The table held in `copy` (one copy of the FAT, `layout.fat_bytes` long).
    Table(const Layout& layout, std::span<const std::uint8_t> copy);

    // The raw value of cluster `n`'s entry (0 for a number past the table).
    std::uint32_t value(std::uint32_t n) const { return n < values_.size() ? values_[n] : 0; }
    bool free(std::uint32_t n) const { return value(n) == 0; }
    bool end_of_chain(std::uint32_t v) const { return v >= end_from_; }
    bool bad_cluster(std::uint32_t v) const { return v == end_from_ - 1; }
    // The entry of cluster 0 as a FAT starts it: the media byte, every other bit set.
    bool media_entry_matches(std::uint8_t media) const;
    std::uint32_t free_clusters() const;
    // Every entry's raw value, from cluster 0 to the last.
    std::span<const std::uint16_t> values() const { return values_; }

  private:
    std::vector<std::uint16_t> values_;
    std::uint32_t end_from_ = 0;
    std::uint32_t last_cluster_ = 0;
    int bits_ = 0;
};

// How a chain ends: at an end mark, as it should, or at damage.
enum class ChainEnd {
    end_mark,
    free_cluster,  // an entry of 0: the chain runs into a free cluster
    out_of_range,  // 0 or 1 as a start, a number past the last cluster, a reserved value
    bad_cluster,   // a cluster marked bad, inside a chain
    loop,          // a cluster the chain already went through
};

struct Chain {
    std::vector<std::uint32_t> clusters;  // every cluster reached, in order, each once
    ChainEnd end = ChainEnd::end_mark;
};

// The chain from `start`, followed until its end or the first damage.
Chain walk_chain(const Layout& layout, const Table& table, std::uint32_t start);
// The same into `chain`, whose memory a caller walking many chains keeps for the next.
void walk_chain(const Layout& layout, const Table& table, std::uint32_t start, Chain& chain);

}  // namespace console::fat
