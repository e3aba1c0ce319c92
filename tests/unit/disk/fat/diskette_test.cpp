// What only a drive that is a FAT image has: images that are no usable diskette, a full
// root, no tools needed, write protection, loop devices. Images are made by mkfs.fat
// and filled by mcopy, and mtools sees exactly what the program did. The rules every
// drive shares are held to every kind of drive in every_drive_test.cpp.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "error_of.hpp"
#include "fat_image.hpp"
#include "kernel_view.hpp"
#include "listing_rows.hpp"
#include "loop_device.hpp"
#include "own_mounts.hpp"
#include "temp_dir.hpp"
#include "text/screen.hpp"

namespace {

namespace fs = std::filesystem;
using console::Disk;
using console::DriveTable;
using testing_support::FatImage;
using testing_support::LoopDevice;
using Names = std::set<std::string>;

using testing_support::error_of;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A: is the image, B: a directory, C: another.
class Diskette : public ::testing::Test {
  protected:
    Diskette() {
        tmp.mkdir("b");
        tmp.mkdir("c");
    }

    // The image every case starts from, made afresh.
    FatImage sample() const {
        fs::remove(image_path);
        FatImage image(image_path);
        image.put("REPORT.WKS", "report");
        image.put("Long name file.txt", "long");
        image.put("A1.TXT", "a1");
        image.put("A[1].TXT", "a[1]");
        image.put("SECRET.TXT", "secret");
        image.attrib("SECRET.TXT", "+h");
        image.mkdir("SUB");
        image.put("SUB/INNER.TXT", "inner");
        return image;
    }
    static Names sample_names() {
        return {"REPORT.WKS", "Long name file.txt", "A1.TXT", "A[1].TXT", "SECRET.TXT",
                "SUB/",       "SUB/INNER.TXT"};
    }

    static void expect_clean(const FatImage& image) {
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;
    }

    std::vector<std::string> listing(std::string_view pattern) {
        return testing_support::listing_rows(disk, pattern);
    }

    DriveTable drives() const {
        DriveTable table((tmp.path() / "c").string());
        table.map_diskette('A', image_path.string());
        table.map('B', (tmp.path() / "b").string());
        return table;
    }

    testing_support::TempDir tmp;
    fs::path image_path = tmp.path() / "a.img";
    Disk disk{drives()};
};

TEST_F(Diskette, AnEmptyDisketteListsNothing) {
    const FatImage image(image_path);
    EXPECT_EQ(error_of([&] { listing("A:"); }), 53);
    EXPECT_EQ(image.bytes_free(), 1457664u);
}

// What every service raises for an image that is not a usable diskette, and that the
// image is left as it was.
TEST_F(Diskette, DiskettesThatCannotBeUsed) {
    struct Case {
        const char* name;
        std::function<void()> make;
        int list, read, erase, rename;
    };
    const auto random_bytes = [&] {
        std::mt19937 random(14);
        std::string bytes(1474560, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random());
        std::ofstream(image_path, std::ios::binary) << bytes;
    };
    const Case cases[] = {
        {"missing", [&] { fs::remove(image_path); }, 71, 71, 71, 71},
        {"random bytes", random_bytes, 72, 72, 72, 72},
        {"empty", [&] { std::ofstream(image_path, std::ios::trunc); }, 72, 72, 72, 72},
        {"no sectors per cluster", [&] { sample().write(13, std::string(1, '\0')); }, 72, 72, 72,
         72},
        {"write-protected",
         [&] {
             sample();
             fs::permissions(image_path, fs::perms::owner_read | fs::perms::group_read |
                                             fs::perms::others_read);
         },
         0, 0, 70, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (fs::exists(image_path)) fs::permissions(image_path, fs::perms::owner_all);
        c.make();
        const bool there = fs::exists(image_path);
        const std::string bytes = there ? file_bytes(image_path) : "";
        EXPECT_EQ(error_of([&] { listing("A:"); }), c.list);
        EXPECT_EQ(error_of([&] {
                      disk.open_input(2, "A:REPORT.WKS");
                      disk.close_file(2);
                  }),
                  c.read);
        EXPECT_EQ(error_of([&] { disk.delete_file("A:REPORT.WKS"); }), c.erase);
        EXPECT_EQ(error_of([&] { disk.rename_file("A:REPORT.WKS", "A:NEW.WKS"); }), c.rename);
        EXPECT_EQ(fs::exists(image_path), there);
        if (there) {
            EXPECT_EQ(file_bytes(image_path), bytes);
        }
    }
}

TEST_F(Diskette, ARenameTheFullRootHasNoRoomForIsRefusedWhole) {
    FatImage image(image_path);
    Names names;
    std::vector<std::string> files;
    for (int i = 0; i < 224; ++i) {
        files.push_back("F" + std::to_string(i) + ".TXT");
        names.insert(files.back());
        tmp.write("files/" + files.back(), "x");
    }
    image.put_all(tmp.path() / "files", files);
    ASSERT_EQ(image.names(), names);
    // A long name takes more entries than the one the short name frees.
    EXPECT_EQ(error_of([&] { disk.rename_file("A:F1.TXT", "A:A much longer name.txt"); }), 61);
    EXPECT_EQ(image.names(), names);
    expect_clean(image);
}

// Diskettes with clusters of one sector and of two, and FAT16: an erase, a
// rename to a long name, a move into a subdirectory that grows, and a change of case,
// each read back by the tools as made, the file system clean.
TEST_F(Diskette, ChangesWhateverTheClusterSize) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        unsigned kilobytes;
    } formats[] = {{"160k", {}, 160},   {"360k", {}, 360},
                   {"720k", {}, 720},   {"1440k", {}, 1440},
                   {"2880k", {}, 2880}, {"fat16", {"-F", "16", "-s", "1"}, 3000}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        fs::remove(image_path);
        FatImage image(image_path, f.options, f.kilobytes);
        image.put("REPORT.WKS", "report");
        image.put("GONE.TXT", std::string(5000, 'g'));
        image.put("Long name file.txt", "long");
        image.mkdir("SUB");
        // Two clusters of records, "." and ".." among them: SUB is full.
        std::vector<std::string> files;
        for (std::uint64_t i = 0; i + 2 < 2 * image.parts().cluster_bytes / 32; ++i) {
            files.push_back("F" + std::to_string(i) + ".TXT");
            tmp.write("files/" + files.back(), "");
        }
        image.put_all(tmp.path() / "files", files, "SUB");
        Names expected = image.names();
        const auto sub = image.start_cluster("SUB        ");
        const auto sub_last = image.last_cluster(sub);
        EXPECT_EQ(error_of([&] { disk.delete_file("A:GONE.TXT"); }), 0);
        EXPECT_EQ(error_of([&] { disk.rename_file("A:REPORT.WKS", "A:SUB\\Report of 1987.wks"); }),
                  0);
        EXPECT_EQ(
            error_of([&] { disk.rename_file("A:Long name file.txt", "A:long NAME file.txt"); }), 0);
        for (const char* gone : {"GONE.TXT", "REPORT.WKS", "Long name file.txt"})
            expected.erase(gone);
        expected.insert({"SUB/Report of 1987.wks", "long NAME file.txt"});
        EXPECT_EQ(image.names(), expected);
        EXPECT_EQ(image.read("SUB/Report of 1987.wks"), "report");
        EXPECT_EQ(image.read("long NAME file.txt"), "long");
        EXPECT_NE(image.last_cluster(sub), sub_last) << "SUB grew";
        expect_clean(image);
    }
}

// A subdirectory whose records are all taken grows by a cluster for an entry moved into
// it; with no cluster free the move is refused whole (61).
TEST_F(Diskette, AFullSubdirectoryGrowsUnlessTheDiskIsFull) {
    for (const bool disk_full : {false, true}) {
        SCOPED_TRACE(disk_full ? "no cluster free" : "clusters free");
        FatImage image = sample();
        std::vector<std::string> files;
        for (int i = 0; i < 13; ++i) {  // with ".", ".." and INNER.TXT, one cluster's worth
            files.push_back("F" + std::to_string(i) + ".TXT");
            tmp.write("files/" + files.back(), "f");
        }
        image.put_all(tmp.path() / "files", files, "SUB");
        if (disk_full) image.put("FILL.BIN", std::string(image.bytes_free(), 'x'));
        Names expected = image.names();
        const std::string before = image.bytes();
        EXPECT_EQ(error_of([&] { disk.rename_file("A:REPORT.WKS", "A:SUB\\Report of 1987.wks"); }),
                  disk_full ? 61 : 0);
        if (disk_full) {
            EXPECT_EQ(image.bytes(), before);
        } else {
            expected.erase("REPORT.WKS");
            expected.insert("SUB/Report of 1987.wks");
            EXPECT_EQ(image.read("SUB/Report of 1987.wks"), "report");
        }
        EXPECT_EQ(image.names(), expected);
        expect_clean(image);
    }
}

// What the program writes, the kernel's vfat driver reads as the tools read it: the names
// (long ones, 8.3 ones in the case their flags give) and the bytes. The typed table holds
// every case of it so where this machine can.
TEST_F(Diskette, TheKernelReadsWhatTheToolsRead) {
    const FatImage image = sample();
    for (const auto& [from, to] : {std::pair{"A:REPORT.WKS", "A:SUB\\Report of 1987.wks"},
                                   {"A:Long name file.txt", "A:LONG NAME FILE.TXT"},
                                   {"A:A1.TXT", "A:a2.txt"}})
        EXPECT_EQ(error_of([&] { disk.rename_file(from, to); }), 0) << from;
    EXPECT_EQ(error_of([&] { disk.delete_file("A:A[1].TXT"); }), 0);
    testing_support::TreeBytes tools;
    for (const auto& name : image.names())
        tools[name] = name.ends_with('/') ? "" : image.read(name);
    EXPECT_EQ(tools.count("SUB/Report of 1987.wks"), 1u);
    std::string why;
    const auto seen = testing_support::read_by_kernel(image.path(), why);
    if (!seen) GTEST_SKIP() << "not read by the kernel's vfat driver: " << why;
    EXPECT_EQ(*seen, tools);
}

// The diskette is read and changed without any tool: none on the search path.
TEST_F(Diskette, ReadAndChangedWithoutTheTools) {
    const FatImage image = sample();
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", tmp.str().c_str(), 1);
    const auto rows = listing("A:");
    const int erased = error_of([&] { disk.delete_file("A:REPORT.WKS"); });
    const int renamed = error_of([&] { disk.rename_file("A:A1.TXT", "A:A2.TXT"); });
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(std::make_pair(erased, renamed), std::make_pair(0, 0));
    Names expected = sample_names();
    expected.erase("REPORT.WKS");
    expected.erase("A1.TXT");
    expected.insert("A2.TXT");
    EXPECT_EQ(image.names(), expected);
    expect_clean(image);
}

TEST_F(Diskette, OnAReadOnlyFileSystemItIsWriteProtected) {
    const FatImage image = sample();
    std::string why;
    const auto answer = testing_support::in_own_mounts(
        [&] {
            const char* dir = tmp.path().c_str();
            return ::mount(dir, dir, nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, dir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
        },
        [&] {
            return std::to_string(error_of([&] { disk.delete_file("A:REPORT.WKS"); })) + " " +
                   std::to_string(error_of([&] { disk.rename_file("A:REPORT.WKS", "A:N.WKS"); }));
        },
        why);
    if (!answer) GTEST_SKIP() << "this machine cannot make a read-only place: " << why;
    EXPECT_EQ(*answer, "70 70");
    EXPECT_EQ(image.names(), sample_names());
}

TEST_F(Diskette, ADisketteDrive) {
    const FatImage image = sample();
    const LoopDevice drive(image_path, false);
    if (drive.device().empty()) GTEST_SKIP() << "this machine cannot make a loop device";
    DriveTable table((tmp.path() / "c").string());
    table.map_diskette('A', drive.device());
    Disk on_device(std::move(table));
    EXPECT_EQ(error_of([&] { on_device.rename_file("A:REPORT.WKS", "A:a1.txt"); }), 58);
    EXPECT_EQ(error_of([&] { on_device.delete_file("A:REPORT.WKS"); }), 0);
    Names expected = sample_names();
    expected.erase("REPORT.WKS");
    EXPECT_EQ(image.names(), expected);
    expect_clean(image);
}

TEST_F(Diskette, AWriteProtectedDisketteDrive) {
    sample();
    const LoopDevice drive(image_path, true);
    if (drive.device().empty()) GTEST_SKIP() << "this machine cannot make a loop device";
    DriveTable table((tmp.path() / "c").string());
    table.map_diskette('A', drive.device());
    Disk on_device(std::move(table));
    const std::string bytes = file_bytes(image_path);
    EXPECT_EQ(error_of([&] { on_device.delete_file("A:REPORT.WKS"); }), 70);
    EXPECT_EQ(error_of([&] { on_device.rename_file("A:REPORT.WKS", "A:NEW.WKS"); }), 70);
    EXPECT_EQ(file_bytes(image_path), bytes);
}

}  // namespace
