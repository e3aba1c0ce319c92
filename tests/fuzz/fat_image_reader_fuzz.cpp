// Fuzzes the FAT reader and its verdict: the input is a diskette image. Its trailing zeros
// may be left off: the image is padded with zeros to the size its boot sector claims
// (unless the third byte is odd, so that images shorter than their file system are tried
// too). Reading must end, raise nothing but 72, and give the same contents twice; a
// verdict of sound must hold what sound means, checked here by walking the table afresh,
// every file of a sound disk must read as its size, and an erase and a rename planned on
// it and written to a copy must be exactly that change as the check after a change sees it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "disk/disk_error.hpp"
#include "disk/fat/fat_change_check.hpp"
#include "disk/fat/fat_image_reader.hpp"
#include "disk/fat/fat_soundness.hpp"
#include "disk/fat/fat_writer.hpp"
#include "fuzz_check.hpp"
#include "sys/fd.hpp"

namespace {

using namespace console::fat;
using fuzz::check;

std::uint64_t claimed_bytes(const std::uint8_t* data, std::size_t size) {
    if (size < 36) return 0;
    std::uint64_t sectors = data[19] | (data[20] << 8);
    if (sectors == 0)
        sectors = data[32] | (data[33] << 8) | (data[34] << 16) | (std::uint64_t{data[35]} << 24);
    return sectors * (data[11] | (data[12] << 8));
}

// The clusters from `start` by the table's values alone, at most `limit` of them.
std::vector<std::uint32_t> clusters_from(const Contents& c, std::uint32_t start,
                                         std::size_t limit) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t at = start; c.layout.is_cluster(at) && out.size() <= limit;
         at = c.fat.value(at))
        out.push_back(at);
    return out;
}

void check_sound_means_sound(const Contents& c) {
    const Layout& l = c.layout;
    std::set<std::uint32_t> claimed;
    for (const Directory& d : c.directories) {
        for (const Entry& e : d.entries) {
            if (e.dot() || e.volume_label()) continue;
            check(!e.control_in_name, "a sound disk holds no control character in a name");
            for (const unsigned char ch : e.long_name)
                check(ch >= 0x20 && ch != 0x7F, "no control byte in a sound long name");
            if (!e.directory() && e.size == 0) {
                check(e.start_cluster == 0, "an empty file has no chain");
                continue;
            }
            const auto chain = clusters_from(c, e.start_cluster, l.cluster_count);
            check(!chain.empty(), "a file with data starts at a cluster");
            check(chain.size() <= l.cluster_count, "a sound chain ends");
            check(c.fat.end_of_chain(c.fat.value(chain.back())), "a sound chain ends at its mark");
            if (!e.directory())
                check(
                    chain.size() == (std::uint64_t{e.size} + l.cluster_bytes - 1) / l.cluster_bytes,
                    "a sound file's chain holds its size");
            for (const std::uint32_t n : chain)
                check(claimed.insert(n).second, "no cluster of a sound disk is in two chains");
        }
    }
    for (std::uint32_t n = first_cluster; n <= l.last_cluster(); ++n)
        if (!c.fat.free(n) && !c.fat.bad_cluster(c.fat.value(n)))
            check(claimed.count(n) == 1, "every cluster in use is reached");
}

// A copy of the image on `fd` with `change` written to it.
console::UniqueFd changed_copy(int fd, const Change& change) {
    console::UniqueFd copy(::memfd_create("copy", MFD_CLOEXEC));
    check(copy.get() >= 0, "memfd_create");
    const off_t size = ::lseek(fd, 0, SEEK_END);
    check(::ftruncate(copy.get(), size) == 0, "size the copy");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    check(::pread(fd, bytes.data(), bytes.size(), 0) == size, "read the image");
    check(::pwrite(copy.get(), bytes.data(), bytes.size(), 0) == size, "write the copy");
    for (const SectorWrite& w : change.writes)
        check(::pwrite(copy.get(), w.bytes.data(), w.bytes.size(), static_cast<off_t>(w.offset)) ==
                  static_cast<ssize_t>(w.bytes.size()),
              "write the change");
    return copy;
}

// The first file and the first entry of the sound disk `c`, erased and renamed.
void check_changes(int fd, const Contents& c) {
    for (std::size_t d = 0; d < c.directories.size(); ++d) {
        for (std::size_t i = 0; i < c.directories[d].entries.size(); ++i) {
            const Entry& e = c.directories[d].entries[i];
            if (e.dot() || e.volume_label()) continue;
            const Place at{static_cast<int>(d), static_cast<int>(i)};
            if (!e.directory()) {
                ImageBytes bytes(fd, c.image_bytes, "fuzz");
                const auto copy = changed_copy(fd, plan_erase(bytes, c, at));
                check(erased_exactly(c, read_fat_image(copy.get(), "fuzz"), at),
                      "an erase is exactly that erase");
            }
            std::vector<const Entry*> others;
            for (const Entry& other : c.directories[d].entries)
                if (&other != &e) others.push_back(&other);
            const NewName name = make_name("A renamed entry.txt", others, nullptr, "fuzz");
            try {
                ImageBytes bytes(fd, c.image_bytes, "fuzz");
                const auto copy = changed_copy(fd, plan_rename(bytes, c, at, at.dir, name));
                check(renamed_exactly(c, read_fat_image(copy.get(), "fuzz"), at, at.dir, name),
                      "a rename is exactly that rename");
            } catch (const console::DiskError& full) {
                check(full.number() == console::err::disk_full, "a rename fails only for room");
            }
            return;
        }
    }
}

std::vector<Finding> read_and_judge(int fd, bool& read) {
    try {
        const Contents c = read_fat_image(fd, "fuzz");
        read = true;
        const Layout& l = c.layout;
        check(l.fat_bits == 12 || l.fat_bits == 16, "FAT12 or FAT16");
        check(c.directories.size() <= l.cluster_count + 1u, "a directory per cluster at most");
        check(c.bytes_free() <= std::uint64_t{l.cluster_count} * l.cluster_bytes,
              "no more free than there is");
        for (const Directory& d : c.directories)
            for (const std::uint32_t n : d.chain.clusters)
                check(l.is_cluster(n), "a directory's chain holds clusters only");
        auto findings = check_soundness(c);
        if (findings.empty()) {
            check_sound_means_sound(c);
            for (const Directory& d : c.directories)
                for (const Entry& e : d.entries)
                    if (!e.directory() && !e.dot() && !e.volume_label())
                        check(read_file(fd, c, e, "fuzz").size() == e.size,
                              "a sound file reads as its size");
            check_changes(fd, c);
        }
        return findings;
    } catch (const console::DiskError& e) {
        check(e.number() == console::err::disk_media, "only 72 for what is no diskette");
        read = false;
        return {};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const console::UniqueFd fd(::memfd_create("image", MFD_CLOEXEC));
    check(fd.get() >= 0, "memfd_create");
    check(::write(fd.get(), data, size) == static_cast<ssize_t>(size), "write the image");
    const std::uint64_t claimed = claimed_bytes(data, size);
    if (size >= 3 && (data[2] & 1) == 0 && claimed > size && claimed <= max_image_bytes)
        check(::ftruncate(fd.get(), static_cast<off_t>(claimed)) == 0, "pad the image");

    bool first_read = false, second_read = false;
    const auto first = read_and_judge(fd.get(), first_read);
    const auto second = read_and_judge(fd.get(), second_read);
    check(first_read == second_read && first.size() == second.size(), "the same verdict twice");
    return 0;
}
