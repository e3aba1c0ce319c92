// The FAT reader and its verdict, held against the field's own tools on the same images:
// mkfs.fat and mtools make them, bytes patched by hand damage them, and what the reader
// sees must be what mdir sees, its verdict what fsck.fat -n says (but for the names with
// control characters, which fsck.fat lets through and the reader must not).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "disk/disk_error.hpp"
#include "disk/fat/fat_image_reader.hpp"
#include "disk/fat/fat_soundness.hpp"
#include "error_of.hpp"
#include "fat_image.hpp"
#include "sys/fd.hpp"
#include "temp_dir.hpp"
#include "text/cp437.hpp"

namespace {

namespace fs = std::filesystem;
using console::fat::Contents;
using console::fat::Damage;
using console::fat::Entry;
using testing_support::FatImage;
using testing_support::TempDir;

Contents read(const FatImage& image) {
    const console::UniqueFd fd(::open(image.str().c_str(), O_RDONLY | O_CLOEXEC));
    return console::fat::read_fat_image(fd.get(), image.str());
}

std::set<Damage> damages(const FatImage& image) {
    std::set<Damage> found;
    for (const auto& f : console::fat::check_soundness(read(image)))
        found.insert(f.damage);
    return found;
}

std::string described(const std::set<Damage>& found) {
    std::string text;
    for (Damage d : found)
        text += std::string(console::fat::describe(d)) + "; ";
    return text;
}

// The name mdir shows: the long one, else the 8.3 one in the case its flags give.
std::string shown(const Entry& e) {
    if (!e.long_name.empty()) return e.long_name;
    // mdir shows the 8.3 name in its own lower case where the flags ask for it
    std::string name = e.short_name;
    const auto dot = name.find('.');
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool in_ext = dot != std::string::npos && i > dot;
        if ((e.case_flags & (in_ext ? 0x10 : 0x08)) && name[i] >= 'A' && name[i] <= 'Z')
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
    }
    return console::cp437_to_utf8(name);
}

// Every name of the tree as `mdir -/ -a -b` gives them.
std::set<std::string> names(const Contents& c) {
    std::vector<std::string> prefix(c.directories.size());
    std::set<std::string> all;
    for (std::size_t d = 0; d < c.directories.size(); ++d) {
        const auto& dir = c.directories[d];
        if (dir.parent >= 0)
            prefix[d] = prefix[static_cast<std::size_t>(dir.parent)] +
                        shown(c.directories[static_cast<std::size_t>(dir.parent)]
                                  .entries[static_cast<std::size_t>(dir.entry)]) +
                        "/";
        for (const Entry& e : dir.entries)
            if (!e.dot() && !e.volume_label())
                all.insert(prefix[d] + shown(e) + (e.directory() ? "/" : ""));
    }
    return all;
}

const Entry& entry(const Contents& c, const std::string& short_name) {
    for (const auto& d : c.directories)
        for (const Entry& e : d.entries)
            if (e.short_name == short_name) return e;
    throw std::runtime_error("no entry " + short_name);
}

// Every standard diskette size, and a FAT16 one, filled with every kind of entry: the
// reader sees the names mdir sees and the bytes free it counts, and calls it sound.
struct Format {
    const char* name;
    std::vector<std::string> options;
    unsigned kilobytes;
    int fat_bits;
};

class FatReaderFormats : public ::testing::TestWithParam<Format> {};

TEST_P(FatReaderFormats, SeesWhatMdirSees) {
    TempDir tmp;
    const Format& f = GetParam();
    FatImage image(tmp.path() / "a.img", f.options, f.kilobytes);
    image.put("REPORT.WKS", "report");
    image.put("lower.txt", "lower");
    image.put("Long name file.txt", std::string(3000, 'x'));
    image.put("E5.TXT", "sigma");
    image.write(image.record("E5      TXT"), "\x05");  // a first byte 0xE5 (σ) is stored so
    image.put("\u00DCn\u00EFc\u00F8d\u00E9 \u2603 name.text", "unicode");
    image.put("READONLY.TXT", "ro");
    image.attrib("READONLY.TXT", "+r");
    image.put("HIDDEN.TXT", "hidden");
    image.attrib("HIDDEN.TXT", "+h");
    image.mkdir("SUB");
    image.mkdir("SUB/DEEPER");
    image.put("SUB/DEEPER/INNER.TXT", "inner");
    image.put("SUB/" + std::string(200, 'n') + ".txt", "long");

    const Contents c = read(image);
    EXPECT_EQ(c.layout.fat_bits, f.fat_bits);
    EXPECT_EQ(names(c), image.names());
    EXPECT_EQ(c.bytes_free(), image.bytes_free());
    EXPECT_TRUE(console::fat::check_soundness(c).empty()) << described(damages(image));

    EXPECT_EQ(entry(c,
                    "\xE5"
                    "5.TXT")
                  .size,
              5u);
    EXPECT_TRUE(entry(c, "READONLY.TXT").read_only());
    EXPECT_FALSE(entry(c, "REPORT.WKS").read_only());
    EXPECT_TRUE(entry(c, "HIDDEN.TXT").hidden());
    EXPECT_TRUE(entry(c, "SUB").directory());
    EXPECT_EQ(entry(c, "LONGNA~1.TXT").long_name, "Long name file.txt");
    EXPECT_EQ(entry(c, "LONGNA~1.TXT").size, 3000u);

    const console::UniqueFd fd(::open(image.str().c_str(), O_RDONLY | O_CLOEXEC));
    for (const char* name : {"REPORT.WKS", "LONGNA~1.TXT", "INNER.TXT"})
        EXPECT_EQ(console::fat::read_file(fd.get(), c, entry(c, name), "a"),
                  image.read(name == std::string("INNER.TXT") ? "SUB/DEEPER/INNER.TXT" : name));
}

INSTANTIATE_TEST_SUITE_P(EveryDisketteSize, FatReaderFormats,
                         ::testing::Values(Format{"160k", {}, 160, 12}, Format{"180k", {}, 180, 12},
                                           Format{"320k", {}, 320, 12}, Format{"360k", {}, 360, 12},
                                           Format{"720k", {}, 720, 12},
                                           Format{"1200k", {}, 1200, 12},
                                           Format{"1440k", {}, 1440, 12},
                                           Format{"2880k", {}, 2880, 12},
                                           Format{"fat16", {"-F", "16", "-s", "1"}, 3000, 16}),
                         [](const auto& p) { return std::string(p.param.name); });

// The image every damage starts from: files of one and of several clusters, a
// subdirectory with a file, a long name. Its clusters, as mkfs.fat and mcopy lay them.
class FatDamage : public ::testing::Test {
  public:
    FatDamage() : image(tmp.path() / "a.img") {
        image.put("H.TXT", "hello");
        image.put("BIG.BIN", std::string(3000, 'b'));
        image.mkdir("SUB");
        image.put("SUB/INNER.TXT", "inner");
        image.put("Long name file.txt", "long");
        h = image.start_cluster("H       TXT");
        big = image.start_cluster("BIG     BIN");
        sub = image.start_cluster("SUB        ");
        big_last = image.last_cluster(big);
    }
    TempDir tmp;
    FatImage image;
    std::uint32_t h = 0, big = 0, sub = 0, big_last = 0;
};

struct DamageCase {
    const char* name;
    std::function<void(FatDamage&)> damage;
    Damage expected;
};

TEST_F(FatDamage, CleanImageIsSoundToBoth) {
    std::string report;
    EXPECT_TRUE(image.clean(report)) << report;
    EXPECT_TRUE(damages(image).empty()) << described(damages(image));
}

// Each damage that matters before a write: fsck.fat -n flags it, and so does the verdict,
// naming it.
TEST_F(FatDamage, VerdictAgreesWithFsck) {
    const FatImage& im = image;
    const std::vector<DamageCase> cases = {
        {"chain into a free cluster", [](FatDamage& t) { t.image.set_fat_entry(t.big + 2, 0); },
         Damage::chain_into_free},
        {"loop", [](FatDamage& t) { t.image.set_fat_entry(t.big_last, t.big); },
         Damage::chain_loop},
        {"start cluster 1",
         [](FatDamage& t) { t.image.write_le(t.image.record("H       TXT") + 26, 1, 2); },
         Damage::bad_start_cluster},
        {"start cluster past the last",
         [](FatDamage& t) { t.image.write_le(t.image.record("H       TXT") + 26, 4000, 2); },
         Damage::bad_start_cluster},
        {"chain into a subdirectory's cluster",
         [](FatDamage& t) { t.image.set_fat_entry(t.big_last, t.sub); }, Damage::cross_link},
        {"cross-linked files",
         [](FatDamage& t) {
             t.image.set_fat_entry(t.h, 0);
             t.image.write_le(t.image.record("H       TXT") + 26, t.big_last, 2);
         },
         Damage::cross_link},
        {"chain into a reserved value", [](FatDamage& t) { t.image.set_fat_entry(t.big, 0xFF1); },
         Damage::chain_out_of_range},
        {"bad cluster inside a chain", [](FatDamage& t) { t.image.set_fat_entry(t.big, 0xFF7); },
         Damage::chain_out_of_range},
        {"size beyond the chain",
         [](FatDamage& t) { t.image.write_le(t.image.record("H       TXT") + 28, 2000, 4); },
         Damage::size_mismatch},
        {"chain beyond the size",
         [](FatDamage& t) { t.image.write_le(t.image.record("BIG     BIN") + 28, 100, 4); },
         Damage::size_mismatch},
        {"an empty file with a chain",
         [](FatDamage& t) { t.image.write_le(t.image.record("H       TXT") + 28, 0, 4); },
         Damage::size_mismatch},
        {"a directory with a size",
         [](FatDamage& t) { t.image.write_le(t.image.record("SUB        ") + 28, 512, 4); },
         Damage::size_mismatch},
        {"the FAT copies differ",
         [](FatDamage& t) { t.image.set_fat_entry(t.big_last + 5, 0xFFF, 1); },
         Damage::fat_copies_differ},
        {"the first FAT's media byte gone",
         [](FatDamage& t) { t.image.write_le(t.image.parts().fat_offset, 0, 1); },
         Damage::media_entry},
        {"lost clusters", [](FatDamage& t) { t.image.set_fat_entry(t.big_last + 5, 0xFFF); },
         Damage::lost_clusters},
        {"'.' leading elsewhere",
         [](FatDamage& t) { t.image.write_le(t.image.record(".          ", t.sub) + 26, t.h, 2); },
         Damage::bad_dot_entries},
        {"'..' leading elsewhere",
         [](FatDamage& t) {
             t.image.write_le(t.image.record("..         ", t.sub) + 26, t.sub, 2);
         },
         Damage::bad_dot_entries},
        {"'.' missing",
         [](FatDamage& t) { t.image.write(t.image.record(".          ", t.sub), "X"); },
         Damage::bad_dot_entries},
        {"two entries with one 8.3 name",
         [](FatDamage& t) { t.image.write(t.image.record("BIG     BIN"), "H       TXT"); },
         Damage::duplicate_name},
        {"a control byte in an 8.3 name",
         [](FatDamage& t) { t.image.write(t.image.record("H       TXT"), "\n"); },
         Damage::control_in_name},
        {"a wildcard in an 8.3 name",
         [](FatDamage& t) { t.image.write(t.image.record("H       TXT"), "*"); },
         Damage::forbidden_in_name},
        {"the image cut short", [](FatDamage& t) { fs::resize_file(t.image.path(), 1000 * 1024); },
         Damage::past_image_end},
        {"a DEL in an 8.3 name",
         [](FatDamage& t) { t.image.write(t.image.record("H       TXT") + 1, "\x7f"); },
         Damage::control_in_name},
        {"an 8.3 name starting with a blank",
         [](FatDamage& t) { t.image.write(t.image.record("H       TXT"), " H"); },
         Damage::forbidden_in_name},
    };
    const std::string pristine = im.bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.write(0, pristine);
        fs::resize_file(image.path(), pristine.size());
        c.damage(*this);
        std::string report;
        EXPECT_FALSE(image.clean(report)) << "fsck.fat finds it clean";
        const auto found = damages(image);
        EXPECT_TRUE(found.count(c.expected))
            << "found: " << described(found) << "\nfsck: " << report;
    }
}

// What fsck.fat lets pass and the tools take as they are passes the verdict too; where the
// verdict is stricter, it is for what the tools would misread.
TEST_F(FatDamage, OddButHarmlessPassesAndWhatToolsMisreadDoesNot) {
    struct OddCase {
        const char* name;
        std::function<void(FatDamage&)> change;
        bool sound;
    };
    const std::vector<OddCase> cases = {
        {"a lower-case 8.3 name",
         [](FatDamage& t) { t.image.write(t.image.record("H       TXT"), "h"); }, true},
        {"a blank inside an 8.3 name",
         [](FatDamage& t) { t.image.write(t.image.record("BIG     BIN"), "B G"); }, true},
        {"a plus and a comma in an 8.3 name",
         [](FatDamage& t) { t.image.write(t.image.record("BIG     BIN"), "B+,"); }, true},
        {"the second FAT entry cleared", [](FatDamage& t) { t.image.set_fat_entry(1, 0); }, true},
        {"no jump in the boot sector", [](FatDamage& t) { t.image.write(0, "\0\0\0"); }, true},
        // mtools reads a bracket as a pattern
        {"a bracket in an 8.3 name",
         [](FatDamage& t) { t.image.write(t.image.record("BIG     BIN"), "B[1]"); }, false},
        // mtools refuses such a disk ("Bad media types")
        {"the boot sector's media byte not the FAT's",
         [](FatDamage& t) { t.image.write(21, "\xF8"); }, false},
    };
    const std::string pristine = image.bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.write(0, pristine);
        c.change(*this);
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;
        EXPECT_EQ(damages(image).empty(), c.sound) << described(damages(image));
    }
}

// A long name holding a line feed and a made-up listing row, or another control byte, is a
// valid VFAT name fsck.fat calls clean. The reader gives the entries that are there, with
// their true 8.3 names, and the verdict flags the name as unsafe to act on.
TEST_F(FatDamage, ControlCharacterInALongNameIsFlaggedAndForgesNothing) {
    image.put("VICTIM.DAT", "victim");
    // mcopy takes no control character and no colon: they are put in afterwards.
    image.put("safe.txt_VICTIM   DAT         6 2026-12-25  12^00  VICTIM.DAT", "safe");
    image.replace_in_long_names(u'^', u':');
    const std::string pristine = image.bytes();
    for (const char16_t control : {u'\n', u'\r', u'\x1b', u'\x7f', u'\x85'}) {
        SCOPED_TRACE(static_cast<int>(control));
        image.write(0, pristine);
        image.replace_in_long_names(u'_', control);
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;

        const Contents c = read(image);
        std::set<std::string> short_names;
        for (const Entry& e : c.directories[0].entries)
            short_names.insert(e.short_name);
        EXPECT_EQ(short_names, (std::set<std::string>{"H.TXT", "BIG.BIN", "SUB", "LONGNA~1.TXT",
                                                      "VICTIM.DAT", "SAFETX~1.DAT"}));
        const Entry& crafted = entry(c, "SAFETX~1.DAT");
        EXPECT_TRUE(crafted.control_in_name);
        EXPECT_EQ(crafted.size, 4u);
        EXPECT_FALSE(entry(c, "VICTIM.DAT").control_in_name);
        EXPECT_EQ(damages(image),
                  (std::set<Damage>{Damage::control_in_name, Damage::forbidden_in_name}));
        for (const auto& found : console::fat::check_soundness(c))
            EXPECT_EQ(found.where, "SAFETX~1.DAT");
    }
}

// A long name whose parts do not carry its 8.3 record's checksum belongs to no entry: it is
// dropped, as DOS and fsck.fat drop it, and the entry goes by its 8.3 name.
TEST_F(FatDamage, LongNameOfAnotherChecksumIsDropped) {
    const auto at = image.record("LONGNA~1TXT");
    image.write(at - 32 + 13, "\x01");
    image.write(at - 64 + 13, "\x01");
    std::string report;
    EXPECT_TRUE(image.clean(report)) << report;
    const Contents c = read(image);
    EXPECT_EQ(entry(c, "LONGNA~1.TXT").long_name, "");
    EXPECT_EQ(c.directories[0].broken_long_names, 1u);
    EXPECT_TRUE(damages(image).empty()) << described(damages(image));
    EXPECT_EQ(names(c), image.names());
}

// A file's bytes come along its chain; a chain that ends before the size does is damage.
TEST_F(FatDamage, FileReadAlongAChainThatEndsShortIs72) {
    image.set_fat_entry(big + 2, 0xFFF);
    const console::UniqueFd fd(::open(image.str().c_str(), O_RDONLY | O_CLOEXEC));
    const Contents c = read(image);
    EXPECT_EQ(console::fat::read_file(fd.get(), c, entry(c, "H.TXT"), "a"), "hello");
    EXPECT_EQ(testing_support::error_of(
                  [&] { console::fat::read_file(fd.get(), c, entry(c, "BIG.BIN"), "a"); }),
              console::err::disk_media);
}

// What is no FAT diskette at all is refused before anything of it is trusted.
TEST(FatReader, RefusesWhatIsNoDiskette) {
    TempDir tmp;
    const auto refused = [&](const std::string& bytes) {
        const auto path = tmp.write("x.img", bytes);
        return testing_support::error_of([&] { read(FatImage::existing(path)); });
    };
    EXPECT_EQ(refused(""), console::err::disk_media);
    EXPECT_EQ(refused(std::string(1474560, '\xF6')), console::err::disk_media);
    EXPECT_EQ(refused("%PDF-1.4\n" + std::string(2 << 20, ' ')), console::err::disk_media);

    // A sound file system, but on more than a diskette holds.
    FatImage large(tmp.path() / "large.img", {}, 5000);
    EXPECT_EQ(testing_support::error_of([&] { read(large); }), console::err::disk_media);
}

}  // namespace
