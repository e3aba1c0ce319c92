// A FAT diskette drive through the disk services, at what only it has: nothing written to a
// file system that is not sound, or to an image another program holds locked; entries by
// their 8.3 names; the read-only attribute. Every refusal leaves the image's bytes as they
// were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "disk/fat/fat_lock.hpp"
#include "disk/fat/fat_volume.hpp"
#include "error_of.hpp"
#include "fat_image.hpp"
#include "sys/fd.hpp"
#include "temp_dir.hpp"

namespace {

using console::Disk;
using console::DriveTable;
using testing_support::error_of;
using testing_support::FatImage;

class FatDrive : public ::testing::Test {
  public:
    FatDrive() : image(tmp.path() / "a.img") {
        image.put("H.TXT", "hello");
        image.put("BIG.BIN", std::string(3000, 'b'));
        image.mkdir("SUB");
        image.put("SUB/INNER.TXT", "inner");
        image.put("REPORT.WKS", "report");
        h = image.start_cluster("H       TXT");
        big = image.start_cluster("BIG     BIN");
        sub = image.start_cluster("SUB        ");
        big_last = image.last_cluster(big);
    }

    Disk disk(console::fat::DisketteWrites writes = {}) const {
        DriveTable table((tmp.path()).string());
        table.map_diskette('A', image.str());
        return Disk(std::move(table), console::volume_opener(std::move(writes)));
    }

    std::vector<std::string> listing(std::string_view pattern) const {
        std::vector<std::string> rows;
        disk().list_files(pattern, {80, [&](std::string_view row) {
                                        std::string r(row);
                                        while (!r.empty() && r.back() == ' ')
                                            r.pop_back();
                                        rows.push_back(r);
                                    }});
        return rows;
    }

    // The number erase and rename of `name` give, each on its own.
    std::pair<int, int> erase_and_rename(const std::string& name) const {
        return {error_of([&] { disk().delete_file("A:" + name); }),
                error_of([&] { disk().rename_file("A:" + name, "A:NEWNAME.TXT"); })};
    }

    testing_support::TempDir tmp;
    FatImage image;
    std::uint32_t h = 0, big = 0, sub = 0, big_last = 0;
};

// The damages a write would make worse, and names nothing may act on: erase and rename
// say "Disk is probably bad." and not one byte of the image changes. The listing still
// reads the diskette.
TEST_F(FatDrive, NothingIsWrittenToADisketteThatIsNotSound) {
    const struct {
        const char* name;
        std::function<void(FatDrive&)> damage;
    } cases[] = {
        {"a chain into a free cluster", [](FatDrive& t) { t.image.set_fat_entry(t.big + 2, 0); }},
        {"a loop", [](FatDrive& t) { t.image.set_fat_entry(t.big_last, t.big); }},
        {"a start cluster of 1",
         [](FatDrive& t) { t.image.write_le(t.image.record("BIG     BIN") + 26, 1, 2); }},
        {"a chain into a subdirectory's cluster",
         [](FatDrive& t) { t.image.set_fat_entry(t.big_last, t.sub); }},
        {"cross-linked files",
         [](FatDrive& t) {
             t.image.set_fat_entry(t.h, 0);
             t.image.write_le(t.image.record("H       TXT") + 26, t.big_last, 2);
         }},
        {"a long name with a line feed and a made-up row",
         [](FatDrive& t) {
             t.image.put("safe.txt_VICTIM   DAT         6 2026-12-25  12.00  VICTIM.DAT", "s");
             t.image.replace_in_long_names(u'_', u'\n');
         }},
        {"a long name with an escape",
         [](FatDrive& t) {
             t.image.put("Escape_[2J here.txt", "s");
             t.image.replace_in_long_names(u'_', u'\x1b');
         }},
    };
    const std::string pristine = image.bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.write(0, pristine);
        c.damage(*this);
        const std::string before = image.bytes();
        for (const char* name : {"REPORT.WKS", "BIG.BIN", "SUB\\INNER.TXT"})
            EXPECT_EQ(erase_and_rename(name), std::make_pair(72, 72)) << name;
        EXPECT_EQ(image.bytes(), before);
        EXPECT_FALSE(listing("A:").empty());
    }
}

// What the listing shows is each entry's 8.3 name, as the diskette system saw it: a long
// name holding a line feed forges no row, and every name shown names its entry back.
TEST_F(FatDrive, ListingShowsThe83NamesAndNoForgedRow) {
    image.put("VICTIM.DAT", "victim");
    image.put("safe.txt_VICTIM   DAT         6 2026-12-25  12.00  VICTIM.DAT", "safe");
    image.replace_in_long_names(u'_', u'\n');
    const auto rows = listing("A:");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "BIG.BIN       H.TXT         REPORT.WKS    SAFETX~1.DAT  SUB\\");
    EXPECT_EQ(rows[1], "VICTIM.DAT");
}

// A change of case only of an 8.3 name makes it show as typed: its record's case flags
// (which later systems write, and the tools keep as they were), no long name; a name that
// mixes capitals and small letters in one part gets a long name.
TEST_F(FatDrive, CaseOnlyChangeOfAn83NameShowsAsTyped) {
    const struct {
        const char* flags;  // of REPORT.WKS before
        const char* typed;
        const char* shown;
        bool long_name;
    } cases[] = {
        {"\x18", "REPORT.WKS", "REPORT.WKS", false},
        {"\x00", "report.wks", "report.wks", false},
        {"\x00", "REPORT.wks", "REPORT.wks", false},
        {"\x18", "Report.wks", "Report.wks", true},
    };
    const std::string pristine = image.bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        image.write(0, pristine);
        const auto at = image.record("REPORT  WKS");
        image.write(at + 12, std::string(c.flags, 1));
        EXPECT_EQ(
            error_of([&] { disk().rename_file("A:REPORT.WKS", std::string("A:") + c.typed); }), 0);
        const auto names = image.names();
        EXPECT_EQ(names.count(c.shown), 1u);
        EXPECT_EQ(names.size(), 5u);
        EXPECT_EQ(image.read(c.shown), "report");
        EXPECT_EQ(image.read_le(image.record("REPORT  WKS") - 21, 1) == 0x0F, c.long_name);
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;
    }
}

// Two long names that differ only in case: the one typed exactly is the one taken, for an
// erase and a rename; typed as neither, the name is refused (64).
TEST_F(FatDrive, OfTwoLongNamesInOtherCaseTheExactOneIsTaken) {
    image.put("twin file.txt", "small");
    image.put("Xwin file.txt", "capital");  // its long name made "Twin file.txt" next
    image.replace_in_long_names(u'X', u'T');
    const std::string pristine = image.bytes();
    const struct {
        const char* name;
        std::function<void(Disk&)> change;
        int error;
        std::set<std::string> twins;  // after
    } cases[] = {
        {"erase of the one",
         [](Disk& d) { d.delete_file("A:twin file.txt"); },
         0,
         {"Twin file.txt"}},
        {"erase of the other",
         [](Disk& d) { d.delete_file("A:Twin file.txt"); },
         0,
         {"twin file.txt"}},
        {"rename of the other",
         [](Disk& d) { d.rename_file("A:Twin file.txt", "A:Third.txt"); },
         0,
         {"twin file.txt", "Third.txt"}},
        {"neither typed exactly",
         [](Disk& d) { d.delete_file("A:TWIN FILE.TXT"); },
         64,
         {"twin file.txt", "Twin file.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.write(0, pristine);
        Disk d = disk();
        EXPECT_EQ(error_of([&] { c.change(d); }), c.error);
        std::set<std::string> twins;
        for (const auto& name : image.names())
            if (name.ends_with(".txt") && name != "H.TXT") twins.insert(name);
        EXPECT_EQ(twins, c.twins);
        if (c.twins.count("Third.txt")) {
            EXPECT_EQ(image.read("Third.txt"), "capital");
        }
    }
}

// A cluster marked bad is no damage: the diskette is changed around it, the mark kept.
TEST_F(FatDrive, AClusterMarkedBadIsNoDamage) {
    const std::uint32_t bad = big_last + 7;
    image.set_fat_entry(bad, 0xFF7);
    EXPECT_EQ(error_of([&] { disk().delete_file("A:BIG.BIN"); }), 0);
    EXPECT_EQ(error_of([&] { disk().rename_file("A:H.TXT", "A:SUB\\Hello there.txt"); }), 0);
    EXPECT_EQ(image.fat_entry(bad), 0xFF7u);
    EXPECT_EQ(image.read("SUB/Hello there.txt"), "hello");
    std::string report;
    EXPECT_TRUE(image.clean(report)) << report;
}

// The FAT read-only attribute is the entry's read-only flag: erase refuses the file with
// 75, nothing changed; it can be renamed.
TEST_F(FatDrive, ReadOnlyFileIsNotErasedButRenamed) {
    image.attrib("REPORT.WKS", "+r");
    console::FatVolume volume(image.str(), "A:REPORT.WKS");
    EXPECT_TRUE(volume.matching({}, "REPORT.WKS").at(0).read_only);
    EXPECT_FALSE(volume.matching({}, "H.TXT").at(0).read_only);
    const std::string before = image.bytes();
    EXPECT_EQ(error_of([&] { disk().delete_file("A:report.wks"); }), 75);
    EXPECT_EQ(image.bytes(), before);
    EXPECT_EQ(error_of([&] { disk().rename_file("A:REPORT.WKS", "A:KEPT.WKS"); }), 0);
    EXPECT_EQ(image.read("KEPT.WKS"), "report");
}

bool ofd_lock(int fd, short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// An image an emulator holds locked, by either kind of lock, is not changed: 70, as DOS
// said for a file another program had locked; it can still be listed. (How long a lock is
// waited for is fat_lock_test's; here it is not.)
TEST_F(FatDrive, AnImageAnotherProgramHoldsLockedIsNotChanged) {
    console::fat::DisketteWrites no_wait;
    no_wait.lock_wait = std::chrono::milliseconds{0};
    const struct {
        const char* kind;
        std::function<bool(int)> hold;
    } holders[] = {
        {"flock", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }},
        {"OFD lock", [](int fd) { return ofd_lock(fd, F_WRLCK); }},
    };
    const std::string before = image.bytes();
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.kind);
        const console::UniqueFd theirs(::open(image.str().c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(holder.hold(theirs.get()));
        EXPECT_EQ(error_of([&] { disk(no_wait).delete_file("A:REPORT.WKS"); }), 70);
        EXPECT_EQ(error_of([&] { disk(no_wait).rename_file("A:REPORT.WKS", "A:NEWNAME.TXT"); }),
                  70);
        EXPECT_EQ(image.bytes(), before);
        EXPECT_FALSE(listing("A:").empty());
    }
    // Let go, the same change is made.
    EXPECT_EQ(error_of([&] { disk().delete_file("A:REPORT.WKS"); }), 0);
    EXPECT_EQ(image.read("REPORT.WKS"), "<missing>");
}

// An image replaced at its path between the disk question and the lock (another file
// renamed over it) is not the diskette the user confirmed: 71, and neither the file the
// program had open nor the one now at the path changes.
TEST_F(FatDrive, AnImageReplacedAtItsPathIsNotChanged) {
    namespace fs = std::filesystem;
    const fs::path held = tmp.path() / "held.img", other = tmp.path() / "other.img";
    const std::string pristine = image.bytes();
    const struct {
        const char* name;
        std::function<void(Disk&)> change;
    } changes[] = {
        {"erase", [](Disk& d) { d.delete_file("A:REPORT.WKS"); }},
        {"rename", [](Disk& d) { d.rename_file("A:REPORT.WKS", "A:SALES.WKS"); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        fs::remove(image.path());
        fs::remove(held);
        fs::remove(other);
        std::ofstream(image.path(), std::ios::binary) << pristine;
        fs::create_hard_link(image.path(), held);
        const FatImage replacement(other);
        replacement.put("REPORT.WKS", "another report");
        const std::string replacement_bytes = replacement.bytes();
        // Swapped as the change takes the lock, after the rules read the diskette.
        console::fat::DisketteWrites writes{nullptr, tmp.str(), [&](int fd) {
                                                if (fs::exists(other))
                                                    fs::rename(other, image.path());
                                                return console::fat::take_both_locks(fd);
                                            }};
        Disk d = disk(std::move(writes));
        EXPECT_EQ(error_of([&] { c.change(d); }), 71);
        EXPECT_FALSE(fs::exists(other)) << "the image was not swapped";
        EXPECT_TRUE(FatImage::existing(held).bytes() == pristine) << "the file held open changed";
        EXPECT_TRUE(image.bytes() == replacement_bytes) << "the file now at the path changed";
    }
}

// A volume that lets another program's change land between the rules' reading of the
// diskette and the change itself, as when two programs confirm at once.
class Interleaved : public console::Volume {
  public:
    Interleaved(const std::string& path, const std::string& subject, std::function<void()> other)
        : inner_(path, subject), other_(std::move(other)) {}
    void list(const console::Dir& d, const console::EntryVisitor& each) override {
        inner_.list(d, each);
    }
    std::vector<console::VolumeEntry> matching(const console::Dir& d,
                                               const std::string& name) override {
        return inner_.matching(d, name);
    }
    console::UniqueFd open_read(const console::Dir& d, const console::VolumeEntry& f) override {
        return inner_.open_read(d, f);
    }
    void remove(const console::Dir& d, const console::VolumeEntry& f) override {
        other_();
        inner_.remove(d, f);
    }
    void rename(const console::Dir& from, const console::VolumeEntry& e, const console::Dir& to,
                const std::string& name) override {
        other_();
        inner_.rename(from, e, to, name);
    }
    unsigned long long bytes_free(const console::Dir& d) override { return inner_.bytes_free(d); }
    bool dos_names() const override { return true; }

  private:
    console::FatVolume inner_;
    std::function<void()> other_;
};

// Two programs confirm a change at once; the other's lands first. Where it changed the
// slots this one's rules picked, this one is told the diskette is not the one confirmed
// (71) and writes nothing; where it changed other entries, this one's change is made.
TEST_F(FatDrive, TheSecondOfTwoChangesAtOnceChecksThePickedSlots) {
    const struct {
        const char* name;
        std::function<void(Disk&)> other;
        std::function<void(Disk&)> ours;
        int error;
        std::set<std::string> names;
    } cases[] = {
        {"both erase one file",
         [](Disk& d) { d.delete_file("A:REPORT.WKS"); },
         [](Disk& d) { d.delete_file("A:REPORT.WKS"); },
         71,
         {"BIG.BIN", "H.TXT", "SUB/", "SUB/INNER.TXT"}},
        {"it erases what this one renames",
         [](Disk& d) { d.delete_file("A:REPORT.WKS"); },
         [](Disk& d) { d.rename_file("A:REPORT.WKS", "A:SALES.WKS"); },
         71,
         {"BIG.BIN", "H.TXT", "SUB/", "SUB/INNER.TXT"}},
        {"it renames the folder this one moves into",
         [](Disk& d) { d.rename_file("A:SUB", "A:PAPERS"); },
         [](Disk& d) { d.rename_file("A:REPORT.WKS", "A:SUB\\REPORT.WKS"); },
         71,
         {"BIG.BIN", "H.TXT", "PAPERS/", "PAPERS/INNER.TXT", "REPORT.WKS"}},
        {"it erases another file",
         [](Disk& d) { d.delete_file("A:H.TXT"); },
         [](Disk& d) { d.delete_file("A:REPORT.WKS"); },
         0,
         {"BIG.BIN", "SUB/", "SUB/INNER.TXT"}},
    };
    const std::string pristine = image.bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image.write(0, pristine);
        DriveTable table(tmp.path().string());
        table.map_diskette('A', image.str());
        Disk ours(std::move(table), [&](const console::Drive& drive, const std::string& subject) {
            return std::make_unique<Interleaved>(drive.path, subject, [&] {
                Disk other = disk();
                c.other(other);
            });
        });
        EXPECT_EQ(error_of([&] { c.ours(ours); }), c.error);
        EXPECT_EQ(image.names(), c.names);
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;
    }
}

}  // namespace
