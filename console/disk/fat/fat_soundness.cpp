// See fat_soundness.hpp. Every chain is walked once from its entry, each walk bounded by
// the count of clusters, and every cluster it reaches is claimed for that entry: a second
// claim is a cross-link, whichever two entries meet.
#include "disk/fat/fat_soundness.hpp"

#include <algorithm>
#include <compare>
#include <cstring>
#include <set>
#include <utility>

namespace console::fat {
namespace {

// Gathers findings in the order they are made. The set remembers each pair of damage and place, so
// the checks below may report the same thing as often as they meet it.
class Verdict {
  public:
    void add(Damage d, const std::string& where) {
        // Only a pair new to the set reaches the list: a file sharing five clusters with another
        // calls this five times and yields one cross_link finding.
        if (seen_.insert({d, where}).second) findings_.push_back({d, where});
    }
    // Moves the list out, so it is called once, after the last add.
    std::vector<Finding> take() { return std::move(findings_); }

  private:
    std::set<std::pair<Damage, std::string>> seen_;
    std::vector<Finding> findings_;
};

// The root's path is empty and must not give a leading slash: "" and "A.TXT" make "A.TXT", "SUB"
// and "A.TXT" make "SUB/A.TXT".
std::string joined(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
}

// Turns the one reason a walk stopped into at most one finding; a bad cluster and a number out of
// range count as the same damage.
void judge_chain_end(Verdict& v, ChainEnd end, const std::string& where) {
    switch (end) {
        case ChainEnd::end_mark:
            return;
        case ChainEnd::free_cluster:
            v.add(Damage::chain_into_free, where);
            return;
        case ChainEnd::loop:
            v.add(Damage::chain_loop, where);
            return;
        case ChainEnd::out_of_range:
        case ChainEnd::bad_cluster:
            v.add(Damage::chain_out_of_range, where);
            return;
    }
}

// The entries of `d` (its "." and "..", and its volume label, aside) whose 8.3 name an
// entry before them holds already.
std::vector<std::size_t> later_of_one_name(const Directory& d) {
    // Each name as two numbers, which sort faster than its bytes; the order itself is no
    // matter, only that one name's entries come together, in the order they stand.
    struct Key {
        std::uint64_t base = 0;
        std::uint32_t extension = 0;
        std::uint32_t index = 0;
        auto operator<=>(const Key&) const = default;
    };
    std::vector<Key> keys;
    keys.reserve(d.entries.size());
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const Entry& e = d.entries[i];
        if (e.dot() || e.volume_label()) continue;
        Key k;
        std::memcpy(&k.base, e.stored_name.data(), 8);
        std::memcpy(&k.extension, e.stored_name.data() + 8, 3);
        k.index = static_cast<std::uint32_t>(i);
        keys.push_back(k);
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::size_t> later;
    for (std::size_t k = 1; k < keys.size(); ++k)
        if (keys[k].base == keys[k - 1].base && keys[k].extension == keys[k - 1].extension)
            later.push_back(keys[k].index);
    return later;
}

// "." and ".." first in a subdirectory, leading to it and to its parent; none in the root.
void judge_dots(Verdict& v, const Contents& c, const Directory& d) {
    const auto& entries = d.entries;
    // The root has parent -1, which must not reach the index into the directories below.
    if (d.parent < 0) {
        for (const Entry& e : entries)
            if (e.dot()) v.add(Damage::bad_dot_entries, d.path);
        return;
    }
    // This is 0 when the parent is the root, so ".." in a first-level directory has to hold 0.
    const std::uint32_t parent_start =
        c.directories[static_cast<std::size_t>(d.parent)].start_cluster;
    // The size is tested before the index, so an empty directory or one with a single record fails
    // the test instead of being read past its end.
    const bool dot_ok = entries.size() >= 1 && entries[0].short_name == "." &&
                        entries[0].directory() && entries[0].start_cluster == d.start_cluster;
    const bool dotdot_ok = entries.size() >= 2 && entries[1].short_name == ".." &&
                           entries[1].directory() && entries[1].start_cluster == parent_start;
    if (!dot_ok || !dotdot_ok) v.add(Damage::bad_dot_entries, d.path);
    for (std::size_t i = 2; i < entries.size(); ++i)
        if (entries[i].dot()) v.add(Damage::bad_dot_entries, d.path);
}

}  // namespace

std::vector<Finding> check_soundness(const Contents& c) {
    Verdict v;
    const Layout& l = c.layout;
    if (l.file_system_bytes > c.image_bytes) v.add(Damage::past_image_end, "");
    if (!c.fat_copies_agree) v.add(Damage::fat_copies_differ, "");
    if (!c.fat.media_entry_matches(l.media)) v.add(Damage::media_entry, "");

    // Which entry first claimed each cluster: -1 for none.
    std::vector<int> owner(std::size_t{l.last_cluster()} + 1, -1);
    int claimant = 0;
    Chain chain;
    for (const Directory& d : c.directories) {
        judge_dots(v, c, d);
        // The reader and every change take a long name only as the reader does: parts it
        // drops leave a name another reader may still see, on another entry.
        if (d.broken_long_names != 0) v.add(Damage::broken_long_name, d.path);
        for (const std::size_t i : later_of_one_name(d))
            v.add(Damage::duplicate_name, joined(d.path, d.entries[i].short_name));
        for (const Entry& e : d.entries) {
            if (e.dot() || e.volume_label()) continue;
            const auto add = [&](Damage damage) { v.add(damage, joined(d.path, e.short_name)); };
            if (e.control_in_name) add(Damage::control_in_name);
            if (e.forbidden_in_name) add(Damage::forbidden_in_name);
            if (e.directory() && e.size != 0) add(Damage::size_mismatch);
            if (!e.directory() && e.size == 0) {
                if (e.start_cluster != 0) add(Damage::size_mismatch);
                continue;
            }
            if (!l.is_cluster(e.start_cluster)) {
                add(Damage::bad_start_cluster);
                continue;
            }
            walk_chain(l, c.fat, e.start_cluster, chain);
            if (chain.end != ChainEnd::end_mark)
                judge_chain_end(v, chain.end, joined(d.path, e.short_name));
            if (!e.directory() && chain.end == ChainEnd::end_mark) {
                const std::uint64_t needed =
                    (std::uint64_t{e.size} + l.cluster_bytes - 1) / l.cluster_bytes;
                if (chain.clusters.size() != needed) add(Damage::size_mismatch);
            }
            ++claimant;
            for (const std::uint32_t n : chain.clusters) {
                if (owner[n] >= 0 && owner[n] != claimant)
                    add(Damage::cross_link);
                else
                    owner[n] = claimant;
            }
        }
    }
    for (std::uint32_t n = first_cluster; n <= l.last_cluster(); ++n) {
        const std::uint32_t value = c.fat.value(n);
        if (value != 0 && !c.fat.bad_cluster(value) && owner[n] < 0) {
            v.add(Damage::lost_clusters, "");
            break;
        }
    }
    return v.take();
}

const char* describe(Damage damage) {
    switch (damage) {
        case Damage::past_image_end:
            return "the file system is larger than the image";
        case Damage::fat_copies_differ:
            return "the copies of the FAT differ";
        case Damage::media_entry:
            return "the first FAT does not start with the media byte";
        case Damage::bad_start_cluster:
            return "a start cluster that is no cluster";
        case Damage::chain_into_free:
            return "a chain runs into a free cluster";
        case Damage::chain_loop:
            return "a chain loops";
        case Damage::chain_out_of_range:
            return "a chain leads out of the clusters";
        case Damage::cross_link:
            return "a cluster in two chains";
        case Damage::size_mismatch:
            return "a size its chain does not hold";
        case Damage::lost_clusters:
            return "clusters in use that no entry reaches";
        case Damage::control_in_name:
            return "a control character in a name";
        case Damage::forbidden_in_name:
            return "a character no FAT name holds";
        case Damage::bad_dot_entries:
            return "\".\" or \"..\" wrong";
        case Damage::duplicate_name:
            return "two entries with one 8.3 name";
        case Damage::broken_long_name:
            return "long name parts that make no valid run";
    }
    return "damage";
}

}  // namespace console::fat
