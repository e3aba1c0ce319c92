// See fat_image_reader.hpp. The directories are read breadth first from a list that is
// also the result, so no recursion and no depth can exhaust anything; a cluster starts at
// most one directory, so the list is bounded by the count of clusters.
#include "disk/fat/fat_image_reader.hpp"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"

namespace console::fat {

namespace {

// Read at once when a diskette is first looked at: the boot sector, the FATs and the root
// directory of every diskette format (17 KB for 2.88 MB), and often a first subdirectory.
constexpr std::uint64_t system_area_guess = 32 * 1024;

// A block device reports no useful st_size, so its size comes from the ioctl; anything else is
// refused as bad media.
std::uint64_t image_size(int fd, const std::string& subject) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) raise_host_error(errno, subject);
    if (S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    std::uint64_t bytes = 0;
    if (S_ISBLK(st.st_mode) && ::ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
    throw DiskError(err::disk_media, subject);
}

void decode(RecordDecoder& decoder, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    for (std::size_t at = 0; at + record_bytes <= bytes.size(); at += record_bytes) {
        const std::span<const std::uint8_t, record_bytes> record(bytes.data() + at, record_bytes);
        if (!decoder.add(record, offset + at)) return;
    }
}

// The root's path is "", so its subdirectories get no leading slash: "SUB", then "SUB/DEEP".
std::string joined(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

}  // namespace

// Index 0 is the root, which no entry leads to, so the search starts at 1. The result is -1 for a
// directory entry that was not followed, such as one whose cluster was already listed.
int Contents::directory_of(int dir, int e) const {
    for (std::size_t i = 1; i < directories.size(); ++i)
        if (directories[i].parent == dir && directories[i].entry == e) return static_cast<int>(i);
    return -1;
}

Contents read_fat_image(int fd, const std::string& subject) {
    const std::uint64_t image_bytes = image_size(fd, subject);
    if (image_bytes > max_image_bytes || image_bytes < 512)
        throw DiskError(err::disk_media, subject);
    ImageBytes bytes(fd, image_bytes, subject);
    return read_fat_image(bytes);
}

Contents read_fat_image(ImageBytes& bytes) {
    const std::uint64_t image_bytes = bytes.image_bytes();
    const std::string& subject = bytes.subject();
    if (image_bytes > max_image_bytes || image_bytes < 512)
        throw DiskError(err::disk_media, subject);
    // A look that read the system area already (the check after a change, which read the
    // runs its journal names) reads none of it again.
    if (!bytes.has(0, 512))
        bytes.read_ahead(
            {{0, static_cast<std::uint32_t>(std::min(image_bytes, system_area_guess))}});
    const auto layout = parse_boot_sector(bytes.at(0, 512));
    if (!layout || layout->data_offset > image_bytes) throw DiskError(err::disk_media, subject);
    // Beyond the guess, the rest of the system area in one read too.
    bytes.read_ahead({{0, static_cast<std::uint32_t>(layout->data_offset)}});

    const auto fats = bytes.at(layout->fat_offset, layout->fat_bytes * layout->fat_count);
    const auto first = fats.first(layout->fat_bytes);
    Contents c{*layout, Table(*layout, first), true, image_bytes, {}};
    for (std::uint32_t copy = 1; copy < layout->fat_count; ++copy)
        if (!std::equal(first.begin(), first.end(), fats.begin() + copy * layout->fat_bytes))
            c.fat_copies_agree = false;

    {
        RecordDecoder root;
        decode(root, bytes.at(layout->root_offset, layout->root_bytes), layout->root_offset);
        Directory d;
        d.entries = root.take_entries();
        d.broken_long_names = root.broken_long_names();
        d.end_mark = root.end_mark();
        c.directories.push_back(std::move(d));
    }
    // Which cluster starts a directory already listed.
    std::vector<bool> starts_directory(std::size_t{layout->last_cluster()} + 1);
    for (std::size_t dir = 0; dir < c.directories.size(); ++dir) {
        for (std::size_t i = 0; i < c.directories[dir].entries.size(); ++i) {
            const Entry& e = c.directories[dir].entries[i];
            if (!e.directory() || e.dot() || e.volume_label() ||
                !layout->is_cluster(e.start_cluster))
                continue;
            if (starts_directory[e.start_cluster]) continue;
            starts_directory[e.start_cluster] = true;
            Directory sub;
            sub.start_cluster = e.start_cluster;
            sub.parent = static_cast<int>(dir);
            sub.entry = static_cast<int>(i);
            sub.path = joined(c.directories[dir].path, e.short_name);
            sub.chain = walk_chain(*layout, c.fat, e.start_cluster);
            RecordDecoder records;
            for (const std::uint32_t cluster : sub.chain.clusters) {
                if (records.ended()) break;
                const std::uint64_t at = layout->cluster_offset(cluster);
                decode(records, bytes.at(at, layout->cluster_bytes), at);
            }
            sub.entries = records.take_entries();
            sub.broken_long_names = records.broken_long_names();
            sub.end_mark = records.end_mark();
            c.directories.push_back(std::move(sub));
        }
    }
    return c;
}

std::string read_file(int fd, const Contents& c, const Entry& file, const std::string& subject) {
    if (file.size == 0) return {};
    const Layout& l = c.layout;
    const Chain chain = walk_chain(l, c.fat, file.start_cluster);
    if (chain.end != ChainEnd::end_mark ||
        std::uint64_t{chain.clusters.size()} * l.cluster_bytes < file.size)
        throw DiskError(err::disk_media, subject);
    std::string bytes;
    bytes.reserve(file.size);
    // Clusters that follow each other on the disk are read in one go.
    for (std::size_t i = 0; i < chain.clusters.size() && bytes.size() < file.size;) {
        std::size_t run = 1;
        while (i + run < chain.clusters.size() &&
               chain.clusters[i + run] == chain.clusters[i] + run)
            ++run;
        const std::uint64_t want =
            std::min<std::uint64_t>(std::uint64_t{run} * l.cluster_bytes, file.size - bytes.size());
        const auto part =
            read_image_bytes(fd, c.image_bytes, l.cluster_offset(chain.clusters[i]), want, subject);
        bytes.append(part.begin(), part.end());
        i += run;
    }
    return bytes;
}

}  // namespace console::fat
