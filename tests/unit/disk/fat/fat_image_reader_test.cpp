// The FAT reader and its verdict, held against the field's own tools on the same images:
// mkfs.fat and mtools make them, bytes patched by hand damage them, and what the reader
// sees must be what mdir sees; its verdict passes nothing fsck.fat -n rejects, and the
// images it alone refuses are listed in the corpus, each with why.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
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

// What the verdict makes of an image: nothing when it is no diskette the reader takes.
std::optional<std::set<Damage>> verdict(const FatImage& image) {
    try {
        return damages(image);
    } catch (const console::DiskError&) {
        return std::nullopt;
    }
}

// One crafted image of the corpus: what the verdict must name, and where it refuses what
// fsck.fat passes, why.
struct CorpusCase {
    const char* name;
    std::function<void(FatDamage&)> make;
    std::optional<Damage> expected;  // none: sound to both, unless the reader refuses it
    const char* only_ours = nullptr;
    bool readable = true;
};

// Every damage the tests make, the long names broken every way, and the attacks that once
// made one erase reach two entries.
std::vector<CorpusCase> corpus() {
    const auto record = [](FatDamage& t, const char* stored) { return t.image.record(stored); };
    const auto long_name_part = [](FatDamage& t, int back) {
        return t.image.record("LONGNA~1TXT") - 32u * static_cast<unsigned>(back);
    };
    return {
        {"chain into a free cluster", [](FatDamage& t) { t.image.set_fat_entry(t.big + 2, 0); },
         Damage::chain_into_free},
        {"loop", [](FatDamage& t) { t.image.set_fat_entry(t.big_last, t.big); },
         Damage::chain_loop},
        {"start cluster 1",
         [=](FatDamage& t) { t.image.write_le(record(t, "H       TXT") + 26, 1, 2); },
         Damage::bad_start_cluster},
        {"start cluster past the last",
         [=](FatDamage& t) { t.image.write_le(record(t, "H       TXT") + 26, 4000, 2); },
         Damage::bad_start_cluster},
        {"chain into a subdirectory's cluster",
         [](FatDamage& t) { t.image.set_fat_entry(t.big_last, t.sub); }, Damage::cross_link},
        {"cross-linked files",
         [=](FatDamage& t) {
             t.image.set_fat_entry(t.h, 0);
             t.image.write_le(record(t, "H       TXT") + 26, t.big_last, 2);
         },
         Damage::cross_link},
        {"chain into a reserved value", [](FatDamage& t) { t.image.set_fat_entry(t.big, 0xFF1); },
         Damage::chain_out_of_range},
        {"bad cluster inside a chain", [](FatDamage& t) { t.image.set_fat_entry(t.big, 0xFF7); },
         Damage::chain_out_of_range},
        {"size beyond the chain",
         [=](FatDamage& t) { t.image.write_le(record(t, "H       TXT") + 28, 2000, 4); },
         Damage::size_mismatch},
        {"chain beyond the size",
         [=](FatDamage& t) { t.image.write_le(record(t, "BIG     BIN") + 28, 100, 4); },
         Damage::size_mismatch},
        {"an empty file with a chain",
         [=](FatDamage& t) { t.image.write_le(record(t, "H       TXT") + 28, 0, 4); },
         Damage::size_mismatch},
        {"a directory with a size",
         [=](FatDamage& t) { t.image.write_le(record(t, "SUB        ") + 28, 512, 4); },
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
         [=](FatDamage& t) { t.image.write(record(t, "BIG     BIN"), "H       TXT"); },
         Damage::duplicate_name},
        {"a control byte in an 8.3 name",
         [=](FatDamage& t) { t.image.write(record(t, "H       TXT"), "\n"); },
         Damage::control_in_name},
        {"a wildcard in an 8.3 name",
         [=](FatDamage& t) { t.image.write(record(t, "H       TXT"), "*"); },
         Damage::forbidden_in_name},
        {"the image cut short", [](FatDamage& t) { fs::resize_file(t.image.path(), 1000 * 1024); },
         Damage::past_image_end},
        {"a DEL in an 8.3 name",
         [=](FatDamage& t) { t.image.write(record(t, "H       TXT") + 1, "\x7f"); },
         Damage::control_in_name},
        {"an 8.3 name starting with a blank",
         [=](FatDamage& t) { t.image.write(record(t, "H       TXT"), " H"); },
         Damage::forbidden_in_name},
        {"no sectors per cluster", [](FatDamage& t) { t.image.write(13, std::string(1, '\0')); },
         std::nullopt, nullptr, false},

        // Long names that are no valid run of parts.
        {"a long name part's reserved field set",
         [=](FatDamage& t) { t.image.write(long_name_part(t, 1) + 12, "\x01"); },
         Damage::broken_long_name},
        {"a long name part's cluster field set",
         [=](FatDamage& t) { t.image.write(long_name_part(t, 1) + 26, "\x01"); },
         Damage::broken_long_name},
        {"the first stored part without its last-part flag",
         [=](FatDamage& t) { t.image.write(long_name_part(t, 2), "\x02"); },
         Damage::broken_long_name},
        {"an orphaned part", [=](FatDamage& t) { t.image.write(long_name_part(t, 2), "\xE5"); },
         Damage::broken_long_name},
        {"parts out of order",
         [=](FatDamage& t) {
             const std::string all = t.image.bytes();
             const auto at = long_name_part(t, 2);
             t.image.write(at, all.substr(at + 32, 32) + all.substr(at, 32));
         },
         Damage::broken_long_name},
        {"parts of another checksum",
         [=](FatDamage& t) {
             t.image.write(long_name_part(t, 1) + 13, "\x01");
             t.image.write(long_name_part(t, 2) + 13, "\x01");
         },
         Damage::broken_long_name},
        {"an ordinal with bit 0x20",
         [=](FatDamage& t) { t.image.write(long_name_part(t, 1), "\x21"); },
         Damage::broken_long_name,
         "fsck.fat and mtools take the part; the reader does not, so the two would name "
         "different entries"},
        {"a first stored ordinal with bit 0x80",
         [=](FatDamage& t) { t.image.write(long_name_part(t, 2), "\xC2"); },
         Damage::broken_long_name,
         "fsck.fat and mtools take the part; the reader does not, so the two would name "
         "different entries"},
        {"another entry's long name behind an ordinal bit",
         [=](FatDamage& t) {
             t.image.put("Xig.bin", "x");  // its long name made "Big.bin", BIG.BIN's name
             t.image.replace_in_long_names(u'X', u'B');
             t.image.write(record(t, "XIG     BIN") - 32, "\x61");
         },
         Damage::broken_long_name,
         "mtools gives BIG.BIN's name to the other entry, the reader does not"},

        // Odd, but what fsck.fat passes and no reader takes for something else.
        {"a lower-case 8.3 name",
         [=](FatDamage& t) { t.image.write(record(t, "H       TXT"), "h"); }, std::nullopt},
        {"a blank inside an 8.3 name",
         [=](FatDamage& t) { t.image.write(record(t, "BIG     BIN"), "B G"); }, std::nullopt},
        {"a plus and a comma in an 8.3 name",
         [=](FatDamage& t) { t.image.write(record(t, "BIG     BIN"), "B+,"); }, std::nullopt},
        {"the second FAT entry cleared", [](FatDamage& t) { t.image.set_fat_entry(1, 0); },
         std::nullopt},
        {"no jump in the boot sector", [](FatDamage& t) { t.image.write(0, "\0\0\0"); },
         std::nullopt},
        {"a cluster marked bad", [](FatDamage& t) { t.image.set_fat_entry(t.big_last + 5, 0xFF7); },
         std::nullopt},
        {"a long name with letters another reader folds to ASCII",
         [](FatDamage& t) {
             t.image.put("Xum Xist.txt", "x");
             t.image.replace_in_long_names(u'X', u'\u017F');
             t.image.replace_in_long_names(u'i', u'\u0131');
         },
         std::nullopt},

        // What fsck.fat passes and the reader must not act on.
        {"a bracket in an 8.3 name",
         [=](FatDamage& t) { t.image.write(record(t, "BIG     BIN"), "B[1]"); },
         Damage::forbidden_in_name, "mtools reads a bracket as a pattern"},
        {"the boot sector's media byte not the FAT's",
         [](FatDamage& t) { t.image.write(21, "\xF8"); }, Damage::media_entry,
         "mtools refuses such a disk (\"Bad media types\")"},
        {"a line feed in a long name",
         [](FatDamage& t) {
             t.image.put("safe.txt_VICTIM.DAT", "s");
             t.image.replace_in_long_names(u'_', u'\n');
         },
         Damage::control_in_name, "what shows the name can be made to show a row of its own"},
    };
}

TEST_F(FatDamage, CleanImageIsSoundToBoth) {
    std::string report;
    EXPECT_TRUE(image.clean(report)) << report;
    EXPECT_TRUE(damages(image).empty()) << described(damages(image));
}

// The verdict held to fsck.fat -n on every image of the corpus: it passes nothing fsck.fat
// rejects, it names the damage made, and where it refuses what fsck.fat passes, the case
// says why (so the list of such images beside this test stays the true one).
TEST_F(FatDamage, VerdictPassesNothingFsckRejects) {
    const std::string pristine = image.bytes();
    for (const auto& c : corpus()) {
        SCOPED_TRACE(c.name);
        image.write(0, pristine);
        fs::resize_file(image.path(), pristine.size());
        c.make(*this);
        std::string report;
        const bool fsck_clean = image.clean(report);
        const auto found = verdict(image);
        const bool sound = found && found->empty();
        EXPECT_FALSE(!fsck_clean && sound) << "fsck.fat rejects what the verdict passes:\n"
                                           << report;
        EXPECT_EQ(!sound && fsck_clean, c.only_ours != nullptr)
            << (found ? described(*found) : "unreadable") << "\nfsck: " << report;
        EXPECT_EQ(found.has_value(), c.readable);
        if (c.expected) {
            EXPECT_TRUE(found && found->count(*c.expected))
                << (found ? described(*found) : "unreadable") << "\nfsck: " << report;
        } else if (c.readable) {
            EXPECT_TRUE(sound) << (found ? described(*found) : "") << "\nfsck: " << report;
        }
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
// dropped, as DOS drops it, the entry goes by its 8.3 name, and nothing may be changed
// until the diskette is mended.
TEST_F(FatDamage, LongNameOfAnotherChecksumIsDroppedAndNotActedOn) {
    const auto at = image.record("LONGNA~1TXT");
    image.write(at - 32 + 13, "\x01");
    image.write(at - 64 + 13, "\x01");
    const Contents c = read(image);
    EXPECT_EQ(entry(c, "LONGNA~1.TXT").long_name, "");
    EXPECT_EQ(c.directories[0].broken_long_names, 1u);
    EXPECT_EQ(damages(image), std::set<Damage>{Damage::broken_long_name});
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
