// A journal a change cut short left behind, as the next program to open the diskette
// settles it: rolled back when every sector holds its old or its new bytes; removed when it
// was cut short before its checksum; left alone when it is another diskette's; kept, with
// the drive refusing (72), when the diskette holds other bytes; 70 while the diskette
// cannot be written. The drive list names a journal that waits, and why.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "counting_seam.hpp"
#include "disk/disk.hpp"
#include "error_of.hpp"
#include "fat_image.hpp"
#include "listing_rows.hpp"
#include "services/program_options.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using console::Disk;
using testing_support::CountingSeam;
using testing_support::error_of;
using testing_support::FatImage;

class LeftJournal : public ::testing::Test {
  public:
    LeftJournal() : image(tmp.path() / "a.img") {
        image.put("REPORT.WKS", "report");
        image.put("Long name file.txt", "long");
        tmp.mkdir("c");
        // The drive list looks where every program does: $XDG_STATE_HOME/tarnwick.
        if (const char* was = std::getenv("XDG_STATE_HOME")) state_home_was = was;
        ::setenv("XDG_STATE_HOME", tmp.str().c_str(), 1);
    }
    ~LeftJournal() override { ::setenv("XDG_STATE_HOME", state_home_was.c_str(), 1); }

    console::DriveTable drives() const {
        console::DriveTable table((tmp.path() / "c").string());
        table.map_diskette('A', image.str());
        return table;
    }
    Disk disk(console::fat::WriteSeam* seam) const {
        return Disk(drives(), console::volume_opener({seam, {}}));
    }
    fs::path state() const { return tmp.path() / "tarnwick"; }
    bool journal_there() const { return fs::exists(state()) && !fs::is_empty(state()); }

    // Erases REPORT.WKS in a child that ends at the `nth` call named `call`, leaving its
    // journal; the image as it was before.
    std::string leave_journal(const std::string& call, int nth) const {
        const std::string before = image.bytes();
        CountingSeam learn;
        {
            Disk d = disk(&learn);
            d.delete_file("A:REPORT.WKS");
        }
        image.write(0, before);
        int at = 0;
        for (int seen = 0; at < static_cast<int>(learn.calls().size()) && seen < nth; ++at)
            seen += learn.calls()[static_cast<std::size_t>(at)] == call ? 1 : 0;
        const pid_t child = ::fork();
        if (child == 0) {
            CountingSeam ends(at, CountingSeam::Then::end_process);
            try {
                Disk d = disk(&ends);
                d.delete_file("A:REPORT.WKS");
            } catch (...) {
            }
            ::_exit(1);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(journal_there());
        return before;
    }

    // Another diskette of the same size in the drive, as `cp other.img a.img` puts it (the
    // same inode): other files, and its own serial number in the boot sector.
    void put_other_diskette() const {
        const FatImage other(tmp.path() / "other.img");
        other.put("OTHER.TXT", "other");
        other.put("REPORT.WKS", "another report");
        other.put("Long name file.txt", "another long");
        other.write_le(39, image.read_le(39, 4) ^ 0xFFFFFFFFu, 4);
        image.write(0, other.bytes());
    }

    int list() const {
        Disk d = disk(nullptr);
        return error_of([&] { testing_support::listing_rows(d, "A:"); });
    }

    testing_support::TempDir tmp;
    FatImage image;
    std::string state_home_was;
};

TEST_F(LeftJournal, IsSettledWhenTheDisketteIsNextOpened) {
    const auto bytes_at = [](const FatImage& im, std::uint64_t at) {
        return static_cast<char>(im.read_le(at, 1));
    };
    enum class Then { before, as_left };
    const struct {
        const char* name;
        const char* call;  // where the change ends
        int nth;
        std::function<void(LeftJournal&)> meanwhile;
        int listing;  // what a listing raises then
        Then bytes;
        bool kept;
        const char* drives;  // what the drive list says of it
    } cases[] = {
        {"every sector written: rolled back", "remove_journal", 1, [](LeftJournal&) {}, 0,
         Then::before, false, "rolled back when the drive is next used"},
        {"cut short before its checksum: removed", "write_journal", 2, [](LeftJournal&) {}, 0,
         Then::before, false, "cut short"},
        {"another diskette's size: left alone", "remove_journal", 1,
         [](LeftJournal& t) {
             fs::resize_file(t.image.path(), fs::file_size(t.image.path()) + 512);
         },
         0, Then::as_left, true, "kept for another diskette"},
        {"another diskette of the same size: left alone", "remove_journal", 1,
         [](LeftJournal& t) { t.put_other_diskette(); }, 0, Then::as_left, true,
         "kept for another diskette"},
        {"another diskette's boot sector: left alone", "remove_journal", 1,
         [&](LeftJournal& t) {
             t.image.write(39, std::string(1, static_cast<char>(bytes_at(t.image, 39) ^ 1)));
         },
         0, Then::as_left, true, "kept for another diskette"},
        {"a sector it leaves changed: kept, 72", "remove_journal", 1,
         [&](LeftJournal& t) {
             const auto p = t.image.parts();
             const auto at = p.fat_offset + p.fat_bytes - 1;
             t.image.write(at, std::string(1, static_cast<char>(bytes_at(t.image, at) ^ 1)));
         },
         72, Then::as_left, true, "neither the change's old nor its new"},
        // As an older layout, hashed otherwise: not taken for one cut short and removed.
        {"written by another version of the program: kept, 72", "remove_journal", 1,
         [](LeftJournal& t) {
             for (const auto& journal : fs::directory_iterator(t.state())) {
                 std::fstream f(journal.path(), std::ios::in | std::ios::out | std::ios::binary);
                 f.seekp(7);
                 f.put('1');
             }
         },
         72, Then::as_left, true, "another version of the program"},
        // Both FATs written, the directory not: what the journal holds is all that could
        // put it right, and one byte of it no longer holds.
        {"its checksum broken after a write: kept, 72", "write_diskette", 3,
         [](LeftJournal& t) {
             for (const auto& journal : fs::directory_iterator(t.state())) {
                 std::fstream f(journal.path(), std::ios::in | std::ios::out | std::ios::binary);
                 f.seekg(30);
                 const char was = static_cast<char>(f.get());
                 f.seekp(30);
                 f.put(static_cast<char>(was ^ 1));
             }
         },
         72, Then::as_left, true, "cannot be read and the diskette is not sound"},
        {"while it cannot be written: 70", "remove_journal", 1,
         [](LeftJournal& t) {
             fs::permissions(t.image.path(), fs::perms::owner_read | fs::perms::group_read |
                                                 fs::perms::others_read);
         },
         70, Then::as_left, true, "rolled back when the drive is next used"},
    };
    const std::string pristine = image.bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::permissions(image.path(), fs::perms::owner_read | fs::perms::owner_write);
        fs::resize_file(image.path(), pristine.size());
        image.write(0, pristine);
        fs::remove_all(state());
        const std::string before = leave_journal(c.call, c.nth);
        c.meanwhile(*this);
        const std::string left = image.bytes();
        const std::string listed = console::describe_drives(drives());
        EXPECT_NE(listed.find("journal " + state().string() + "/"), std::string::npos) << listed;
        EXPECT_NE(listed.find(c.drives), std::string::npos) << listed;
        EXPECT_EQ(list(), c.listing);
        EXPECT_EQ(image.bytes(), c.bytes == Then::before ? before : left);
        EXPECT_EQ(journal_there(), c.kept);
        if (!c.kept) {
            std::string report;
            EXPECT_TRUE(image.clean(report)) << report;
            EXPECT_EQ(console::describe_drives(drives()).find("journal"), std::string::npos);
        }
    }
    // Writable again, the waiting journal is rolled back.
    fs::permissions(image.path(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(list(), 0);
    EXPECT_FALSE(journal_there());
    EXPECT_EQ(image.read("REPORT.WKS"), "report");
}

// A roll back that cannot be written keeps the journal and refuses the drive (72); once it
// can be, the diskette is rolled back.
TEST_F(LeftJournal, ARollBackThatFailsKeepsTheJournal) {
    const std::string before = leave_journal("remove_journal", 1);
    const std::string left = image.bytes();
    CountingSeam fails(1, CountingSeam::Then::fail);
    Disk d = disk(&fails);
    EXPECT_EQ(error_of([&] { testing_support::listing_rows(d, "A:"); }), 72);
    ASSERT_FALSE(fails.calls().empty());
    EXPECT_EQ(fails.calls().front(), "write_diskette");
    EXPECT_EQ(image.bytes(), left);
    EXPECT_TRUE(journal_there());
    EXPECT_EQ(list(), 0);
    EXPECT_EQ(image.bytes(), before);
    EXPECT_FALSE(journal_there());
}

// A change waits for nothing but its journal: a drive whose journal another diskette's
// is refuses to change this one until that journal is dealt with.
TEST_F(LeftJournal, AnotherDiskettesJournalStopsAChangeHere) {
    const std::string pristine = image.bytes();
    for (const bool whole_other : {false, true}) {
        SCOPED_TRACE(whole_other ? "another diskette" : "another boot sector");
        image.write(0, pristine);
        fs::remove_all(state());
        leave_journal("remove_journal", 1);
        if (whole_other)
            put_other_diskette();
        else
            image.write(39, "\x01\x02\x03\x04");
        const std::string left = image.bytes();
        EXPECT_EQ(error_of([&] { disk(nullptr).delete_file("A:Long name file.txt"); }), 72);
        EXPECT_EQ(image.bytes(), left);
        EXPECT_TRUE(journal_there());
    }
}

// The state directory is used only while it is the user's alone: a link, one others may
// write or another's is refused for a change (70, with a hint naming it), and a journal
// found in it is not trusted to roll anything back. A missing one is made, 0700.
TEST_F(LeftJournal, AStateDirectoryAnotherCouldChangeIsNotUsed) {
    const auto erase_hint = [&](const std::string& name) {
        std::string hint;
        const int error = error_of([&] {
            try {
                disk(nullptr).delete_file("A:" + name);
            } catch (const console::DiskError& e) {
                hint = e.hint();
                throw;
            }
        });
        return std::make_pair(error, hint);
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } unsafe[] = {
        {"a link",
         [&](const fs::path& dir) {
             fs::create_directory(tmp.path() / "elsewhere");
             fs::create_directory_symlink(tmp.path() / "elsewhere", dir);
         }},
        {"others may write it",
         [](const fs::path& dir) {
             fs::create_directory(dir);
             fs::permissions(dir, fs::perms::all);
         }},
        {"another's",
         [](const fs::path& dir) {
             fs::create_directory(dir);
             if (::chown(dir.c_str(), 65534, 65534) != 0) fs::permissions(dir, fs::perms::all);
         }},
        {"a file", [](const fs::path& dir) { std::ofstream(dir) << "x"; }},
    };
    const std::string pristine = image.bytes();
    for (const auto& c : unsafe) {
        SCOPED_TRACE(c.name);
        fs::remove_all(state());
        fs::remove_all(tmp.path() / "elsewhere");
        c.make(state());
        const auto [error, hint] = erase_hint("REPORT.WKS");
        EXPECT_EQ(error, 70);
        EXPECT_NE(hint.find(state().string()), std::string::npos) << hint;
        EXPECT_EQ(image.bytes(), pristine);
    }

    // A journal left in a folder others may write is not rolled back.
    fs::remove_all(state());
    leave_journal("remove_journal", 1);
    fs::permissions(state(), fs::perms::all);
    const std::string left = image.bytes();
    EXPECT_EQ(list(), 0);
    EXPECT_EQ(image.bytes(), left);
    EXPECT_TRUE(journal_there());

    // Missing, it is made, the user's alone, with its parents.
    ::setenv("XDG_STATE_HOME", (tmp.path() / "new" / "state").c_str(), 1);
    EXPECT_EQ(erase_hint("Long name file.txt").first, 0);
    EXPECT_EQ(fs::status(tmp.path() / "new" / "state" / "tarnwick").permissions(),
              fs::perms::owner_all);
}

}  // namespace
