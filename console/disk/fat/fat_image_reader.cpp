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

// What lies past the image's end reads as zeros: the verdict says when the file system
// claims more than the image holds.
void read_image_into(int fd, std::uint64_t image_bytes, std::uint64_t offset,
                     std::span<std::uint8_t> into, const std::string& subject) {
    const std::uint64_t available =
        offset >= image_bytes ? 0 : std::min<std::uint64_t>(into.size(), image_bytes - offset);
    std::uint64_t done = 0;
    while (done < available) {
        const ssize_t got =
            ::pread(fd, into.data() + done, available - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) raise_host_error(errno, subject);
        if (got == 0) break;  // the image got shorter meanwhile: the rest reads as zeros
        done += static_cast<std::uint64_t>(got);
    }
    std::fill(into.begin() + static_cast<std::ptrdiff_t>(done), into.end(), 0);
}

std::vector<std::uint8_t> read_image_bytes(int fd, std::uint64_t image_bytes, std::uint64_t offset,
                                           std::uint64_t length, const std::string& subject) {
    std::vector<std::uint8_t> bytes(length);
    read_image_into(fd, image_bytes, offset, bytes, subject);
    return bytes;
}

namespace {

std::uint64_t image_size(int fd, const std::string& subject) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) raise_host_error(errno, subject);
    if (S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    std::uint64_t bytes = 0;
    if (S_ISBLK(st.st_mode) && ::ioctl(fd, BLKGETSIZE64, &bytes) == 0) return bytes;
    throw DiskError(err::disk_media, subject);
}

void decode(RecordDecoder& decoder, const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
    for (std::size_t at = 0; at + record_bytes <= bytes.size(); at += record_bytes) {
        const std::span<const std::uint8_t, record_bytes> record(bytes.data() + at, record_bytes);
        if (!decoder.add(record, offset + at)) return;
    }
}

std::string joined(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

}  // namespace

int Contents::directory_of(int dir, int e) const {
    for (std::size_t i = 1; i < directories.size(); ++i)
        if (directories[i].parent == dir && directories[i].entry == e) return static_cast<int>(i);
    return -1;
}

Contents read_fat_image(int fd, const std::string& subject) {
    const std::uint64_t image_bytes = image_size(fd, subject);
    if (image_bytes > max_image_bytes || image_bytes < 512)
        throw DiskError(err::disk_media, subject);
    const auto boot = read_image_bytes(fd, image_bytes, 0, 512, subject);
    const auto layout = parse_boot_sector(boot);
    if (!layout || layout->data_offset > image_bytes) throw DiskError(err::disk_media, subject);

    const auto fats = read_image_bytes(fd, image_bytes, layout->fat_offset,
                                       layout->fat_bytes * layout->fat_count, subject);
    const std::span<const std::uint8_t> first(fats.data(), layout->fat_bytes);
    Contents c{*layout, Table(*layout, first), true, image_bytes, {}};
    for (std::uint32_t copy = 1; copy < layout->fat_count; ++copy)
        if (!std::equal(first.begin(), first.end(), fats.begin() + copy * layout->fat_bytes))
            c.fat_copies_agree = false;

    {
        RecordDecoder root;
        decode(root,
               read_image_bytes(fd, image_bytes, layout->root_offset, layout->root_bytes, subject),
               layout->root_offset);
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
                const auto bytes =
                    read_image_bytes(fd, image_bytes, at, layout->cluster_bytes, subject);
                decode(records, bytes, at);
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
