// The check after a change, apart from the plan that made it: it holds for the diskette
// the writer left, and fails for one where anything else changed as well, or the change
// was not made in full.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "disk/fat/fat_change_check.hpp"
#include "fat_image.hpp"
#include "sys/fd.hpp"
#include "temp_dir.hpp"

namespace {

using console::fat::Contents;
using console::fat::Place;
using testing_support::FatImage;

// Opens the image afresh on each call, so the result shows the bytes as they are now, after a
// change or a tampering. The descriptor closes on return.
Contents read(const FatImage& image) {
    const console::UniqueFd fd(::open(image.str().c_str(), O_RDONLY | O_CLOEXEC));
    return console::fat::read_fat_image(fd.get(), image.str());
}

// Searches directory by directory and gives the first match as a pair of indexes, which mean
// something only in the Contents they were found in. A missing name throws, so no test goes on
// with a wrong place.
Place place_of(const Contents& c, const std::string& short_name) {
    for (std::size_t d = 0; d < c.directories.size(); ++d)
        for (std::size_t e = 0; e < c.directories[d].entries.size(); ++e)
            if (c.directories[d].entries[e].short_name == short_name)
                return {static_cast<int>(d), static_cast<int>(e)};
    throw std::runtime_error("no entry " + short_name);
}

class ChangeCheck : public ::testing::Test {
  public:
    ChangeCheck() : image(tmp.path() / "a.img") {
        image.put("H.TXT", "hello");
        image.put("BIG.BIN", std::string(3000, 'b'));
        image.put("Long name file.txt", "long");
        image.mkdir("SUB");
        image.put("SUB/INNER.TXT", "inner");
        tmp.mkdir("c");
    }
    console::Disk disk() const {
        console::DriveTable table((tmp.path() / "c").string());
        table.map_diskette('A', image.str());
        return console::Disk(std::move(table));
    }
    // `check` on the diskette the change left, and on it with each of `tampered` made.
    void expect_only_the_change(
        const std::function<bool(const Contents&)>& check,
        const std::vector<std::pair<const char*, std::function<void()>>>& tampered) const {
        // The untouched result must pass first, or the failures below would prove nothing.
        EXPECT_TRUE(check(read(image)));
        const std::string made = image.bytes();
        for (const auto& [name, tamper] : tampered) {
            SCOPED_TRACE(name);
            // Each tampering starts from the finished change, so a failure comes from that one
            // alone and not from those before it.
            image.write(0, made);
            tamper();
            EXPECT_FALSE(check(read(image)));
        }
    }
    testing_support::TempDir tmp;
    FatImage image;
};

TEST_F(ChangeCheck, AnEraseAndNothingElse) {
    const Contents before = read(image);
    const Place h = place_of(before, "H.TXT");
    const std::string pristine = image.bytes();
    disk().delete_file("A:H.TXT");
    const auto big = image.record("BIG     BIN");
    const std::uint32_t big_start = image.start_cluster("BIG     BIN");
    expect_only_the_change(
        [&](const Contents& after) { return console::fat::erased_exactly(before, after, h); },
        {
            {"nothing erased", [&] { image.write(0, pristine); }},
            {"another file erased too",
             [&] {
                 image.write(big, "\xE5");
                 // Frees BIG.BIN's whole chain, as a real erase would. The next link is read
                 // before the entry is cleared, and a value of 0xFF8 or more ends a FAT12 chain.
                 for (std::uint32_t n = big_start, next; n < 0xFF8; n = next) {
                     next = image.fat_entry(n);
                     image.set_fat_entry(n, 0);
                 }
             }},
            // Flipped, not set: the time mcopy wrote may hold any byte.
            {"another entry's time changed",
             [&] {
                 const char low = image.bytes()[big + 22];
                 image.write(big + 22, std::string(1, static_cast<char>(low ^ 1)));
             }},
            {"the erased chain left in use",
             [&] {
                 // 0xFFF marks an end of chain, so the cluster stays taken though no entry owns
                 // it. Its number comes from the contents read before the erase.
                 image.set_fat_entry(before.directories[0].entries[h.entry].start_cluster, 0xFFF);
             }},
        });
}

TEST_F(ChangeCheck, ARenameAndNothingElse) {
    const Contents before = read(image);
    const Place h = place_of(before, "H.TXT");
    const int sub = before.directory_of(0, place_of(before, "SUB").entry);
    // The name expected is worked out against the entries SUB held before the move. These pointers
    // lead into `before`, which must outlive them.
    std::vector<const console::fat::Entry*> others;
    for (const auto& e : before.directories[static_cast<std::size_t>(sub)].entries)
        others.push_back(&e);
    const auto name = console::fat::make_name("Hello there.txt", others, nullptr, "x");
    disk().rename_file("A:H.TXT", "A:SUB\\Hello there.txt");
    const std::uint32_t sub_cluster = image.start_cluster("SUB        ");
    // The 8.3 name as stored, 11 bytes without the dot: "Hello there.txt" loses its space, is cut
    // to HELLOT and gets ~1.
    const auto renamed = image.record("HELLOT~1TXT", sub_cluster);
    expect_only_the_change(
        [&](const Contents& after) {
            return console::fat::renamed_exactly(before, after, h, sub, name);
        },
        {
            {"its attributes changed", [&] { image.write(renamed + 11, "\x22"); }},
            {"its long name another", [&] { image.write(renamed - 32 + 1, "J"); }},
            {"left where it was as well",
             [&] { image.write(image.record(std::string("\xE5") + "       TXT"), "H"); }},
            {"another entry's size changed",
             [&] { image.write_le(image.record("INNER   TXT", sub_cluster) + 28, 6, 4); }},
        });
}

}  // namespace
