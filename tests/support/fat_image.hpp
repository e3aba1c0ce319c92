// FAT diskette images for tests, made and read by the field's own tools (mkfs.fat,
// mcopy, mdir, mtype, fsck.fat), so that a test sees what any other user of the image
// would see, not what our own code believes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

class FatImage {
  public:
    // A fresh FAT12 image of `kilobytes` (a diskette's size) at `path`, made by
    // `mkfs.fat -C`.
    explicit FatImage(std::filesystem::path path, int kilobytes = 1440);
    // A fresh image made by `mkfs.fat` with `options` (before the path) and `kilobytes`.
    FatImage(std::filesystem::path path, const std::vector<std::string>& options,
             unsigned kilobytes);
    // The image already at `path`, as it is.
    static FatImage existing(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Copies `content` in as `name` ("SUB/NAME.TXT"; the directories must exist).
    void put(const std::string& name, const std::string& content) const;
    // Copies the files `names` of the host directory `dir` into the root, or into the
    // directory `into` ("SUB"), in one run.
    void put_all(const std::filesystem::path& dir, const std::vector<std::string>& names,
                 const std::string& into = "") const;
    void mkdir(const std::string& name) const;
    // Sets the attribute `flag` ("+h", "+r", "+s") of `name`.
    void attrib(const std::string& name, const std::string& flag) const;

    // Every name on the image, as `mdir -/ -a -b` prints it ("SUB/" for a directory,
    // "SUB/INNER.TXT" inside it).
    std::set<std::string> names() const;
    // The content of `name`, or "<missing>".
    std::string read(const std::string& name) const;
    // What mdir says is free.
    unsigned long long bytes_free() const;
    // Whether `fsck.fat -n` finds the image clean, saying nothing but its summary; its
    // words in `report` otherwise.
    bool clean(std::string& report) const;

    // Damage made by hand: the image's bytes, read and patched in place. The layout is
    // read off the boot sector here, apart from the code under test.
    std::string bytes() const;
    void write(std::uint64_t offset, const std::string& bytes) const;
    std::uint32_t read_le(std::uint64_t offset, int width) const;
    void write_le(std::uint64_t offset, std::uint32_t value, int width) const;

    struct Parts {
        std::uint64_t fat_offset = 0, fat_bytes = 0, root_offset = 0, root_bytes = 0;
        std::uint64_t data_offset = 0, cluster_bytes = 0;
        unsigned fat_count = 0;
        int fat_bits = 0;
    };
    Parts parts() const;
    // Where the 8.3 record `stored` ("NAME    EXT", as the record holds it) lies, in the
    // root or in the directory whose first cluster is `dir_cluster`; throws if none.
    std::uint64_t record(const std::string& stored, std::uint32_t dir_cluster = 0) const;
    std::uint32_t start_cluster(const std::string& stored, std::uint32_t dir_cluster = 0) const;
    // The FAT entry of cluster `n` in the first copy, and set in one copy (0, 1) or all (-1).
    std::uint32_t fat_entry(std::uint32_t n) const;
    void set_fat_entry(std::uint32_t n, std::uint32_t value, int copy = -1) const;
    // The last cluster of the chain that starts at `first`, by the first copy.
    std::uint32_t last_cluster(std::uint32_t first) const;
    // Every UTF-16 unit `from` in the root's long name records made `to`; the checksum
    // ties a long name to its 8.3 record only, so the result is a valid VFAT name.
    void replace_in_long_names(char16_t from, char16_t to) const;

  private:
    struct AsItIs {};
    FatImage(std::filesystem::path path, AsItIs) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace testing_support
