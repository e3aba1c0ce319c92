// Deleting and renaming on a host folder, what only a host folder has: links, the
// renames that never replace, a read-only place, the bytes free its user sees. The rules
// every drive shares are held to every kind of drive in every_drive_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "disk/host/host_volume.hpp"
#include "disk/host/rename_noreplace.hpp"
#include "error_of.hpp"
#include "own_mounts.hpp"
#include "sys/fd.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using console::Disk;
using console::DiskError;
using console::DriveTable;

using testing_support::error_of;

class DiskOps : public ::testing::Test {
  protected:
    DiskOps() {
        tmp.write("c/old.txt", "old bytes");
        tmp.write("c/new.txt", "new bytes");
        tmp.write("c/report.wks", "report");
        tmp.write("c/sub/Other.TXT", "other");
        tmp.write("c/dir/inner", "inner");
        tmp.write("b/b.txt", "b");
        tmp.write("outside/f", "outside");
        fs::create_symlink("../outside/f", tmp.path() / "c/link");
    }
    std::string c(const std::string& name) const { return tmp.read("c/" + name); }

    DriveTable two_drives() const {
        DriveTable drives((tmp.path() / "c").string());
        drives.map('B', (tmp.path() / "b").string());
        return drives;
    }

    testing_support::TempDir tmp;
    Disk disk{two_drives()};
};

TEST_F(DiskOps, RenameActsOnALinkItself) {
    disk.rename_file("LINK", "moved");
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "c/moved"));
    EXPECT_EQ(c("moved"), "outside");
    EXPECT_EQ(tmp.read("outside/f"), "outside");
}

// The one step every rename ends in, called directly: an existing target is never
// replaced, whatever checks came before.
TEST_F(DiskOps, TheNoReplaceRenameRefusesAnExistingTarget) {
    console::UniqueFd dir(::open((tmp.path() / "c").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(error_of([&] {
                  console::rename_noreplace(dir.get(), "old.txt", dir.get(), "new.txt", "old.txt");
              }),
              58);
    EXPECT_EQ(c("old.txt"), "old bytes");
    EXPECT_EQ(c("new.txt"), "new bytes");
}

// Where the file system lacks RENAME_NOREPLACE: link then unlink, for a regular file only.
TEST_F(DiskOps, TheLinkFallbackNeverReplacesEither) {
    console::UniqueFd dir(::open((tmp.path() / "c").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    auto fallback = [&](const char* from, const char* to) {
        return error_of([&] { console::link_then_unlink(dir.get(), from, dir.get(), to, from); });
    };
    EXPECT_EQ(fallback("old.txt", "new.txt"), 58);
    EXPECT_EQ(c("old.txt"), "old bytes");
    EXPECT_EQ(c("new.txt"), "new bytes");
    EXPECT_EQ(fallback("dir", "folder"), 75);
    EXPECT_EQ(fallback("link", "moved"), 75);
    EXPECT_EQ(fallback("missing", "x"), 53);
    EXPECT_EQ(fallback("old.txt", "Old.txt"), 0);
    EXPECT_EQ(c("Old.txt"), "old bytes");
    EXPECT_FALSE(tmp.exists("c/old.txt"));
}

TEST_F(DiskOps, DeleteRemovesOneFileOrALinkItself) {
    disk.delete_file("OLD.TXT");
    EXPECT_FALSE(tmp.exists("c/old.txt"));
    EXPECT_EQ(error_of([&] { disk.delete_file("old.txt"); }), 53);
    disk.delete_file("link");
    EXPECT_FALSE(tmp.exists("c/link"));
    EXPECT_EQ(tmp.read("outside/f"), "outside");
    disk.delete_file("B:\\B.TXT");
    EXPECT_FALSE(tmp.exists("b/b.txt"));
}

// Runs `act` where `dir` is a read-only bind mount of itself. Its answer, or nothing
// with `why` set when this machine cannot make such a mount.
std::optional<std::string> in_read_only(const fs::path& dir,
                                        const std::function<std::string()>& act, std::string& why) {
    return testing_support::in_own_mounts(
        [&] {
            return ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                           nullptr) == 0;
        },
        act, why);
}

TEST_F(DiskOps, AReadOnlyPlaceIsWriteProtected) {
    std::string why;
    const auto answer = in_read_only(
        tmp.path() / "c",
        [&] {
            return std::to_string(error_of([&] { disk.delete_file("old.txt"); })) + " " +
                   std::to_string(error_of([&] { disk.rename_file("old.txt", "fresh.txt"); })) +
                   " " + std::to_string(error_of([&] { disk.open_input(1, "old.txt"); }));
        },
        why);
    if (!answer) GTEST_SKIP() << "this machine cannot make a read-only place: " << why;
    EXPECT_EQ(*answer, "70 70 0");  // reading is still fine
    EXPECT_EQ(c("old.txt"), "old bytes");
}

// Another file system mounted inside a drive (here a bind mount, the same file system
// seen again) is another disk: erase and rename change nothing there, nor move a file in
// or out of it; reading there, and changing the drive's own files, stay allowed.
TEST_F(DiskOps, NothingIsChangedOnAnotherMountInsideTheDrive) {
    tmp.write("elsewhere/f.txt", "f bytes");
    tmp.write("elsewhere/g.txt", "g bytes");
    fs::create_directory(tmp.path() / "c/inner");
    const fs::path inner = tmp.path() / "c/inner";
    const fs::path elsewhere = tmp.path() / "elsewhere";
    std::string why;
    const auto answer = testing_support::in_own_mounts(
        [&] { return ::mount(elsewhere.c_str(), inner.c_str(), nullptr, MS_BIND, nullptr) == 0; },
        [&] {
            std::string said;
            for (const auto& act : std::vector<std::function<void()>>{
                     [&] { disk.delete_file("inner\\f.txt"); },
                     [&] { disk.rename_file("inner\\f.txt", "inner\\h.txt"); },
                     [&] { disk.rename_file("inner\\f.txt", "moved.txt"); },
                     [&] { disk.rename_file("old.txt", "inner\\old.txt"); },
                     [&] {
                         disk.open_input(1, "inner\\g.txt");
                         disk.close_file(1);
                     },
                     [&] { disk.rename_file("new.txt", "renamed.txt"); },
                 })
                said += std::to_string(error_of(act)) + " ";
            return said;
        },
        why);
    if (!answer) GTEST_SKIP() << "this machine cannot make a mount: " << why;
    EXPECT_EQ(*answer, "74 74 74 74 0 0 ");
    EXPECT_EQ(tmp.read("elsewhere/f.txt"), "f bytes");
    EXPECT_EQ(tmp.read("elsewhere/g.txt"), "g bytes");
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 2);
    EXPECT_TRUE(fs::is_empty(inner));
    EXPECT_EQ(c("old.txt"), "old bytes");
    EXPECT_EQ(c("renamed.txt"), "new bytes");
}

// The listing's bytes free on a folder are what its user can still write: counted in
// fragments, without the blocks only root may use.
TEST(HostBytesFree, WhatAnOrdinaryUserMayWrite) {
    const struct {
        const char* what;
        unsigned long frsize, bsize;
        fsblkcnt_t bfree, bavail;
        unsigned long long bytes;
    } cases[] = {
        {"blocks kept for root", 4096, 4096, 1000, 950, 950ULL * 4096},
        {"full but for root's blocks", 4096, 4096, 50, 0, 0},
        {"fragments smaller than blocks", 1024, 4096, 800, 700, 700ULL * 1024},
        {"more than 4 GiB", 4096, 4096, 3'500'000, 3'000'000, 3'000'000ULL * 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct statvfs vfs {};
        vfs.f_frsize = c.frsize;
        vfs.f_bsize = c.bsize;
        vfs.f_bfree = c.bfree;
        vfs.f_bavail = c.bavail;
        EXPECT_EQ(console::user_bytes_free(vfs), c.bytes);
    }
}

}  // namespace
