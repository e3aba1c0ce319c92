// See fat_writer.hpp. A plan edits copies of the sectors it touches, loaded from the
// diskette as it first needs them, and the first FAT copy as a whole; the change is then
// every sector whose bytes differ, each FAT copy written alike.
#include "disk/fat/fat_writer.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "disk/disk_error.hpp"

namespace console::fat {
namespace {

// Working copies of what one plan touches. A sector is loaded on first use, with its old bytes
// kept beside it, while FAT entries are edited in fat_. Nothing is written from here: finish()
// returns the difference between new and old, and must be the last call, for it moves the edited
// bytes out.
class Edits {
  public:
    Edits(ImageBytes& bytes, const Contents& c)
        : bytes_(bytes),
          c_(c),
          fat_(copy(c.layout.fat_offset, c.layout.fat_bytes)),
          fat_before_(fat_) {}

    // The span points into the edited sector and stays good while other sectors load, since a
    // std::map does not move its elements. With 512-byte sectors, offset 9760 gives byte 32 of the
    // sector at 9728.
    std::span<std::uint8_t, record_bytes> record(std::uint64_t offset) {
        const std::uint64_t bps = c_.layout.bytes_per_sector;
        auto& bytes = sector(offset / bps * bps);
        return std::span<std::uint8_t, record_bytes>(bytes.data() + offset % bps, record_bytes);
    }

    void zero_cluster(std::uint32_t n) {
        const std::uint64_t at = c_.layout.cluster_offset(n);
        for (std::uint64_t s = 0; s < c_.layout.cluster_bytes; s += c_.layout.bytes_per_sector)
            std::fill_n(sector(at + s).begin(), c_.layout.bytes_per_sector, 0);
    }

    void set_fat(std::uint32_t n, std::uint32_t value) {
        if (c_.layout.fat_bits == 16) {
            fat_[n * 2] = static_cast<std::uint8_t>(value);
            fat_[n * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
            return;
        }
        // Two entries share three bytes: the even one takes the low twelve bits.
        const std::size_t at = std::size_t{n} * 3 / 2;
        // For n = 5, at is 7 and the entry is the upper twelve bits of bytes 7 and 8; for n = 4,
        // at is 6 and it is the lower twelve. The mask keeps the four bits that belong to the
        // neighbouring entry.
        std::uint32_t pair = fat_[at] | (fat_[at + 1] << 8);
        pair = (n & 1) ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
        fat_[at] = static_cast<std::uint8_t>(pair);
        fat_[at + 1] = static_cast<std::uint8_t>(pair >> 8);
    }

    Change finish() {
        const Layout& l = c_.layout;
        std::map<std::uint64_t, std::vector<std::uint8_t>> changed;
        for (auto& [at, bytes] : sectors_)
            if (bytes != before_[at]) changed[at] = std::move(bytes);
        for (std::uint64_t s = 0; s < l.fat_bytes; s += l.bytes_per_sector) {
            const auto from = fat_.begin() + static_cast<std::ptrdiff_t>(s);
            const auto to = from + l.bytes_per_sector;
            if (std::equal(from, to, fat_before_.begin() + static_cast<std::ptrdiff_t>(s)))
                continue;
            // Only the first copy was loaded and compared, so the others take its bytes unseen.
            // This relies on the copies having been alike before the change, which the soundness
            // check covers.
            for (std::uint32_t copy = 0; copy < l.fat_count; ++copy)
                changed[l.fat_offset + copy * l.fat_bytes + s] =
                    std::vector<std::uint8_t>(from, to);
        }
        Change change;
        for (auto& [at, bytes] : changed)
            change.writes.push_back({at, std::move(bytes)});
        // The moves above emptied the vectors in changed but left its keys, so the lookup still
        // tells which sectors are written.
        for (const Stretch& s : metadata_sectors(c_))
            if (!changed.count(s.offset)) change.kept.push_back(s);
        return change;
    }

  private:
    std::vector<std::uint8_t> copy(std::uint64_t at, std::uint64_t length) {
        const auto bytes = bytes_.at(at, length);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }

    std::vector<std::uint8_t>& sector(std::uint64_t at) {
        auto found = sectors_.find(at);
        if (found != sectors_.end()) return found->second;
        auto bytes = copy(at, c_.layout.bytes_per_sector);
        before_[at] = bytes;
        return sectors_[at] = std::move(bytes);
    }

    // The order of these members matters: fat_ is initialised by calling copy(), which reads
    // through bytes_, and fat_before_ is then copied from fat_.
    ImageBytes& bytes_;
    const Contents& c_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> sectors_, before_;
    std::vector<std::uint8_t> fat_, fat_before_;
};

const Entry& entry_at(const Contents& c, Place at) {
    return c.directories[static_cast<std::size_t>(at.dir)]
        .entries[static_cast<std::size_t>(at.entry)];
}

// Where each record of directory `d` lies, in order across its clusters.
std::vector<std::uint64_t> slots_of(const Layout& l, const Directory& d) {
    std::vector<std::uint64_t> slots;
    if (d.parent < 0) {
        for (std::uint64_t at = 0; at < l.root_bytes; at += record_bytes)
            slots.push_back(l.root_offset + at);
        return slots;
    }
    // This is chain order, not disk order, so a run of records may cross between clusters that lie
    // far apart.
    for (const std::uint32_t n : d.chain.clusters)
        for (std::uint64_t at = 0; at < l.cluster_bytes; at += record_bytes)
            slots.push_back(l.cluster_offset(n) + at);
    return slots;
}

// The first run of `count` slots of `slots` that none of `held` is; its first index, or -1.
long first_free_run(const std::vector<std::uint64_t>& slots, const std::set<std::uint64_t>& held,
                    std::size_t count) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // A held slot starts the count again. With count 3 and slots 0 and 2 held, run reaches 3
        // at i = 5 and the result is 5 + 1 - 3 = 3.
        run = held.count(slots[i]) ? 0 : run + 1;
        if (run == count) return static_cast<long>(i + 1 - count);
    }
    return -1;
}

void put_le16(std::span<std::uint8_t, record_bytes> r, std::size_t at, std::uint32_t value) {
    r[at] = static_cast<std::uint8_t>(value);
    r[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::vector<Stretch> metadata_sectors(const Contents& c) {
    const Layout& l = c.layout;
    const auto bps = l.bytes_per_sector;
    std::vector<Stretch> all;
    const auto add = [&](std::uint64_t from, std::uint64_t length) {
        for (std::uint64_t s = 0; s < length; s += bps)
            all.push_back({from + s, bps});
    };
    add(l.fat_offset, l.fat_bytes * l.fat_count);
    add(l.root_offset, l.data_offset - l.root_offset);
    for (std::size_t d = 1; d < c.directories.size(); ++d)
        for (const std::uint32_t n : c.directories[d].chain.clusters)
            add(l.cluster_offset(n), l.cluster_bytes);
    std::sort(all.begin(), all.end(),
              [](const Stretch& a, const Stretch& b) { return a.offset < b.offset; });
    all.erase(std::unique(all.begin(), all.end(),
                          [](const Stretch& a, const Stretch& b) { return a.offset == b.offset; }),
              all.end());
    return all;
}

// The long name parts go with the 8.3 record, as e.slots holds both. Only the first byte of each
// record changes, and the file's data clusters are not touched.
Change plan_erase(ImageBytes& bytes, const Contents& now, Place at) {
    Edits edits(bytes, now);
    const Entry& e = entry_at(now, at);
    for (const std::uint64_t slot : e.slots)
        edits.record(slot)[0] = deleted_mark;
    // An empty file has start cluster 0 and no chain to free. The walk reads now.fat, which
    // set_fat does not alter.
    if (e.start_cluster != 0)
        for (const std::uint32_t n : walk_chain(now.layout, now.fat, e.start_cluster).clusters)
            edits.set_fat(n, 0);
    return edits.finish();
}

// Serves both a new name in place and a move to directory `to`. The entry's own cluster chain is
// left alone. disk_full is thrown while the edits are still in memory, so nothing has been written
// then.
Change plan_rename(ImageBytes& bytes, const Contents& now, Place at, int to, const NewName& name) {
    const Layout& l = now.layout;
    const std::string& subject = bytes.subject();
    Edits edits(bytes, now);
    const Entry& e = entry_at(now, at);
    const Directory& target = now.directories[static_cast<std::size_t>(to)];

    auto records = long_name_records(name);
    std::array<std::uint8_t, record_bytes> short_record;
    // Starting from the old record carries over its attributes, times, start cluster and size; the
    // name and the case bits are then replaced.
    std::copy(e.record().begin(), e.record().end(), short_record.begin());
    std::copy(name.stored.begin(), name.stored.end(), short_record.begin());
    short_record[12] = static_cast<std::uint8_t>((short_record[12] & ~case_bits) | name.case_flags);
    records.push_back(short_record);

    // The slots the new records go to: the entry's own last ones where they fit, else the
    // first run free once the entry has left its own.
    std::vector<std::uint64_t> slots = slots_of(l, target);
    std::set<std::uint64_t> held;
    for (const Entry& other : target.entries)
        if (&other != &e) held.insert(other.slots.begin(), other.slots.end());
    std::vector<std::uint64_t> chosen;
    if (to == at.dir && records.size() <= e.slots.size()) {
        // With four old slots and two new records, the third and fourth are taken: the 8.3 record
        // stays where it was, and the first two are marked deleted below.
        chosen.assign(e.slots.end() - static_cast<std::ptrdiff_t>(records.size()), e.slots.end());
    } else {
        long first = first_free_run(slots, held, records.size());
        // The root's area is fixed and cannot grow. A subdirectory gains one cluster at most: at
        // 512 bytes that is 16 slots, so a name needing 21 records may still find no run and end
        // in disk_full.
        if (first < 0 && target.parent >= 0) {
            // A subdirectory grows by a free cluster, zeroed, at the end of its chain.
            std::uint32_t fresh = first_cluster;
            while (fresh <= l.last_cluster() && !now.fat.free(fresh))
                ++fresh;
            if (fresh > l.last_cluster()) throw DiskError(err::disk_full, subject);
            // Whatever the cluster held before would otherwise be read as directory entries.
            edits.zero_cluster(fresh);
            edits.set_fat(target.chain.clusters.back(), fresh);
            edits.set_fat(fresh, l.fat_bits == 12 ? 0xFFF : 0xFFFF);
            for (std::uint64_t a = 0; a < l.cluster_bytes; a += record_bytes)
                slots.push_back(l.cluster_offset(fresh) + a);
            first = first_free_run(slots, held, records.size());
        }
        if (first < 0) throw DiskError(err::disk_full, subject);
        chosen.assign(slots.begin() + first,
                      slots.begin() + first + static_cast<std::ptrdiff_t>(records.size()));
        // Records past the end mark hold nothing: the one after the new run must end the
        // directory again, whatever was left there.
        const auto mark = std::find(slots.begin(), slots.end(), target.end_mark);
        const auto after = slots.begin() + first + static_cast<std::ptrdiff_t>(records.size());
        // If the mark is at slot 10 and slot 9 is free, three records take 9 to 11 and overwrite
        // it, so slot 12 gets the 0. A mark beyond the run still stands, and a run up to the last
        // slot needs none.
        if (target.end_mark != 0 && mark < after && after != slots.end())
            edits.record(*after)[0] = 0;
    }
    // On a move to another directory no old slot is in chosen, so all of them are marked deleted.
    for (const std::uint64_t slot : e.slots)
        if (std::find(chosen.begin(), chosen.end(), slot) == chosen.end())
            edits.record(slot)[0] = deleted_mark;
    for (std::size_t i = 0; i < records.size(); ++i)
        std::copy(records[i].begin(), records[i].end(), edits.record(chosen[i]).begin());

    // A directory moved leads back to its new parent (0 for the root).
    if (e.directory() && to != at.dir) {
        // Entry 1 of a sound subdirectory is "..", after ".". Left as it was, it would lead to the
        // old parent.
        const int own = now.directory_of(at.dir, at.entry);
        const Entry& dotdot = now.directories[static_cast<std::size_t>(own)].entries.at(1);
        const auto r = edits.record(dotdot.offset);
        put_le16(r, 26, target.start_cluster);
    }
    return edits.finish();
}

}  // namespace console::fat
