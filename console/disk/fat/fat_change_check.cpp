// See fat_change_check.hpp. What the diskette should hold is made from the contents read
// before the change, and held to the contents read after it: directories by their first
// cluster, entries by where their 8.3 record lies (the renamed one wherever it went),
// every record's bytes and every long name, each directory's parent, every FAT entry.
#include "disk/fat/fat_change_check.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "disk/fat/fat_soundness.hpp"

namespace console::fat {
namespace {

// One directory entry copied out of the contents, so that it can be edited into what is expected.
// Equality counts the offset too, which holds every untouched entry to its place; same_but_place
// leaves it out for the renamed entry, whose new place is not foretold.
struct Seen {
    std::uint64_t offset = 0;
    std::array<std::uint8_t, record_bytes> record{};
    std::string long_name;
    bool operator==(const Seen&) const = default;
    bool same_but_place(const Seen& o) const {
        return record == o.record && long_name == o.long_name;
    }
};

Seen seen(const Entry& e) {
    Seen s{e.offset, {}, e.long_name};
    std::copy(e.record().begin(), e.record().end(), s.record.begin());
    return s;
}

// Wider than the 16 bits in which a record's bytes 26 and 27 hold a cluster, so no directory's
// first cluster is mistaken for it.
constexpr std::uint32_t no_parent = 0xFFFFFFFF;

struct Picture {
    std::map<std::uint32_t, std::vector<Seen>> entries;  // by the directory's first cluster
    std::map<std::uint32_t, std::uint32_t> parents;
    std::vector<std::uint32_t> fat;
};

// Turns indexes into first clusters, since a directory's index in one reading need not be its
// index in another, while its first cluster stays through a rename.
Picture picture_of(const Contents& c) {
    Picture p;
    for (const Directory& d : c.directories) {
        auto& list = p.entries[d.start_cluster];
        list.reserve(d.entries.size());
        for (const Entry& e : d.entries)
            list.push_back(seen(e));
        p.parents[d.start_cluster] =
            d.parent < 0 ? no_parent
                         : c.directories[static_cast<std::size_t>(d.parent)].start_cluster;
    }
    const auto values = c.fat.values();
    p.fat.assign(values.begin(), values.end());
    return p;
}

const Entry& entry_at(const Contents& c, Place at) {
    return c.directories[static_cast<std::size_t>(at.dir)]
        .entries[static_cast<std::size_t>(at.entry)];
}

std::uint32_t start_of(const Contents& c, int dir) {
    return c.directories[static_cast<std::size_t>(dir)].start_cluster;
}

void drop(std::vector<Seen>& list, std::uint64_t offset) {
    std::erase_if(list, [&](const Seen& s) { return s.offset == offset; });
}

// Whether `after` holds `expected`, `anywhere` (an entry of that directory, wherever it
// lies) besides; `grows` a directory that may have gained one free cluster.
bool holds(const Contents& after, Picture expected,
           const std::optional<std::pair<std::uint32_t, Seen>>& anywhere,
           std::optional<std::uint32_t> grows_from_last) {
    // Unsound contents fail at once, even where the pictures would agree.
    if (!check_soundness(after).empty()) return false;
    Picture actual = picture_of(after);
    if (anywhere) {
        auto& list = actual.entries[anywhere->first];
        // A match that also lies at the same offset in the expected list is an old entry, so it is
        // passed over. The one found is taken out, and what remains must equal the expected list
        // exactly, in order.
        const auto found = std::find_if(list.begin(), list.end(), [&](const Seen& s) {
            return s.same_but_place(anywhere->second) &&
                   std::find(expected.entries[anywhere->first].begin(),
                             expected.entries[anywhere->first].end(),
                             s) == expected.entries[anywhere->first].end();
        });
        if (found == list.end()) return false;
        list.erase(found);
    }
    // Growth shows as a changed FAT entry of the directory's last cluster. If that was 5 and its
    // entry now says 9, then 9 must be a real cluster, free before and the end of its chain now.
    // Only then are both entries copied into the expected FAT; any other difference still fails
    // the comparison below. is_cluster comes first because it guards the indexing by fresh.
    if (grows_from_last && actual.fat.at(*grows_from_last) != expected.fat[*grows_from_last]) {
        const std::uint32_t fresh = actual.fat[*grows_from_last];
        if (!after.layout.is_cluster(fresh) || expected.fat[fresh] != 0 ||
            !after.fat.end_of_chain(actual.fat[fresh]))
            return false;
        expected.fat[*grows_from_last] = fresh;
        expected.fat[fresh] = actual.fat[fresh];
    }
    return actual.entries == expected.entries && actual.parents == expected.parents &&
           actual.fat == expected.fat;
}

}  // namespace

bool erased_exactly(const Contents& before, const Contents& after, Place at) {
    Picture expected = picture_of(before);
    const Entry& e = entry_at(before, at);
    drop(expected.entries[start_of(before, at.dir)], e.offset);
    // An empty file has first cluster 0 and no chain to free. The chain is walked in the FAT from
    // before the change, for afterwards its links are gone.
    if (e.start_cluster != 0)
        for (const std::uint32_t n :
             walk_chain(before.layout, before.fat, e.start_cluster).clusters)
            expected.fat[n] = 0;
    return holds(after, std::move(expected), std::nullopt, std::nullopt);
}

bool renamed_exactly(const Contents& before, const Contents& after, Place at, int to,
                     const NewName& name) {
    // The entry is dropped from its old directory and its new form is handed to holds apart from
    // the picture, since its offset is known only from the contents after. Size, dates, attributes
    // and first cluster come from the old record, so a rename that disturbed them fails.
    Picture expected = picture_of(before);
    const Entry& e = entry_at(before, at);
    drop(expected.entries[start_of(before, at.dir)], e.offset);
    Seen renamed = seen(e);
    std::copy(name.stored.begin(), name.stored.end(), renamed.record.begin());
    // Only the case bits of byte 12 may change; its other bits must come through as they were.
    renamed.record[12] =
        static_cast<std::uint8_t>((renamed.record[12] & ~case_bits) | name.case_flags);
    renamed.long_name = long_name_utf8(name);
    if (e.directory() && to != at.dir) {
        // Its ".." leads to the new parent, and it is the new parent's.
        const Directory& own =
            before.directories[static_cast<std::size_t>(before.directory_of(at.dir, at.entry))];
        // Entry 0 is "." and entry 1 is "..". Its cluster is stored low byte first: a new parent
        // at 300 gives 44 in byte 26 and 1 in byte 27.
        Seen& dotdot = expected.entries[own.start_cluster].at(1);
        dotdot.record[26] = static_cast<std::uint8_t>(start_of(before, to));
        dotdot.record[27] = static_cast<std::uint8_t>(start_of(before, to) >> 8);
        expected.parents[own.start_cluster] = start_of(before, to);
    }
    const Directory& target = before.directories[static_cast<std::size_t>(to)];
    std::optional<std::uint32_t> grows;
    // Only a directory with a parent may gain a cluster. For the root, grows stays empty, so any
    // change in the FAT fails the check.
    if (target.parent >= 0) grows = target.chain.clusters.back();
    return holds(after, std::move(expected), std::make_pair(target.start_cluster, renamed), grows);
}

}  // namespace console::fat
