// FAT diskette images for tests, made and read by the field's own tools (mkfs.fat,
// mcopy, mdir, mtype, fsck.fat), so that a test sees what any other user of the image
// would see, not what our own code believes.
#pragma once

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
    // The image already at `path`, as it is.
    static FatImage existing(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Copies `content` in as `name` ("SUB/NAME.TXT"; the directories must exist).
    void put(const std::string& name, const std::string& content) const;
    // Copies the files `names` of the host directory `dir` into the root, in one run.
    void put_all(const std::filesystem::path& dir, const std::vector<std::string>& names) const;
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
    // Whether `fsck.fat -n` finds the image clean; its words in `report` otherwise.
    bool clean(std::string& report) const;

  private:
    struct AsItIs {};
    FatImage(std::filesystem::path path, AsItIs) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace testing_support
