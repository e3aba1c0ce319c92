// Typed names against the host files they reach, in a temporary tree: drives, both
// separators, `..` at the root, links in and out of the drive, case, and the failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "disk/disk.hpp"
#include "disk/disk_error.hpp"
#include "disk/host/beneath.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using console::Disk;
using console::DiskError;
using console::DriveTable;

// Every file holds its own path in the tree, so reading its first item tells which file
// a typed name reached.
class Names : public ::testing::Test {
  protected:
    Names() {
        for (const char* file :
             {"c/REPORT.WKS", "c/data/x.txt", "c/Mixed/Sub/File.Txt", "c/dup/readme",
              "c/dup/README", "c/twin/f", "c/TWIN/f", "c/ambig/Menu.exe", "c/ambig/MENU.EXE",
              "b/B.TXT", "outside/secret"})
            tmp.write(file, file);
        fs::create_directory_symlink("../outside", tmp.path() / "c/out");
        fs::create_directory_symlink("data", tmp.path() / "c/inlink");
        fs::create_directory_symlink("../data", tmp.path() / "c/Mixed/up");
        fs::create_directory_symlink(tmp.path() / "c/data", tmp.path() / "c/absolute");
        fs::create_symlink("../outside/secret", tmp.path() / "c/menu.exe");
        drives.map('B', (tmp.path() / "b").string());
    }

    // The first item of the file `typed` reaches, or "#n" for the DiskError it raises.
    std::string reach(std::string_view typed) {
        Disk disk(drives);
        try {
            disk.open_input(1, typed);
            return disk.read_item(1);
        } catch (const DiskError& e) {
            return "#" + std::to_string(e.number());
        }
    }

    testing_support::TempDir tmp;
    DriveTable drives{(tmp.path() / "c").string()};
};

TEST_F(Names, TypedNamesReachTheirHostFiles) {
    const std::string long_part(256, 'x');
    const struct {
        std::string typed;
        std::string reached;
    } cases[] = {
        {"REPORT.WKS", "c/REPORT.WKS"},
        {"report.wks", "c/REPORT.WKS"},
        {"C:REPORT.WKS", "c/REPORT.WKS"},
        {"c:\\REPORT.WKS", "c/REPORT.WKS"},
        {"\\REPORT.WKS", "c/REPORT.WKS"},
        {"/report.WKS", "c/REPORT.WKS"},
        {"data\\x.txt", "c/data/x.txt"},
        {"data/x.txt", "c/data/x.txt"},
        {"DATA\\X.TXT", "c/data/x.txt"},
        {"data\\.\\x.txt", "c/data/x.txt"},
        {"mixed\\SUB\\file.txt", "c/Mixed/Sub/File.Txt"},
        {"..\\REPORT.WKS", "c/REPORT.WKS"},
        {"data\\..\\..\\..\\REPORT.WKS", "c/REPORT.WKS"},
        {"..\\outside\\secret", "#76"},  // `..` stops at the root: there is no c/outside
        {"B:B.TXT", "b/B.TXT"},
        {"b:\\b.txt", "b/B.TXT"},
        {"B:REPORT.WKS", "#53"},
        {"Q:REPORT.WKS", "#68"},
        {"inlink\\x.txt", "c/data/x.txt"},     // a link that stays in the drive
        {"MIXED\\up\\X.TXT", "c/data/x.txt"},  // ... also through `..` in its text
        {"out\\secret", "#76"},                // a link that leaves it
        {"absolute\\x.txt", "#76"},            // an absolute link, even to inside
        {"menu.exe", "outside/secret"},        // the last part may lead anywhere
        {"dup\\readme", "c/dup/readme"},       // exact match wins
        {"dup\\README", "c/dup/README"},
        {"dup\\ReadMe", "#64"},  // two case variants, none exact
        {"Twin\\f", "#64"},      // ... also as a directory on the way
        {"ambig\\menu.exe", "#64"},
        {"missing\\x.txt", "#76"},
        {"REPORT.WKS\\x", "#76"},  // not a directory on the way
        {"nothere.txt", "#53"},
        {"data", "#75"},
        {"*.WKS", "#64"},
        {"data\\x.tx?", "#64"},
        {"B:", "#64"},
        {"data\\", "#64"},
        {"data\\..", "#64"},
        {".", "#64"},
        {"A:B:C", "#64"},
        {std::string("REPORT\0.WKS", 11), "#64"},
        {long_part, "#64"},
        {long_part + "\\x", "#64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(reach(c.typed), c.reached);
    }
}

TEST_F(Names, ADriveWhoseDirectoryWentAwayIsNotReady) {
    drives.map('D', (tmp.path() / "gone").string());
    EXPECT_EQ(reach("D:X"), "#71");
}

TEST(DriveTable, OtherLettersComeFromTheEnvironment) {
    testing_support::TempDir tmp;
    const auto file = tmp.write("file", "");
    const auto fifo = tmp.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        char letter;
        std::string value;  // "" leaves the variable unset
        std::optional<console::DriveKind> kind;
    };
    using console::DriveKind;
    const Case cases[] = {
        {'B', tmp.str(), DriveKind::directory},
        {'D', file.string(), DriveKind::diskette},
        // An image not made yet is a drive with no diskette in it; with a final '/' the
        // path is meant as a directory.
        {'E', tmp.str() + "/missing.img", DriveKind::diskette},
        {'F', tmp.str() + "/missing/", DriveKind::directory},
        {'G', fifo.string(), std::nullopt},
        {'H', "/dev/null", std::nullopt},
        {'A', "", std::nullopt},
    };
    for (const auto& c : cases)
        if (!c.value.empty())
            ::setenv(("TARNWICK_DRIVE_" + std::string(1, c.letter)).c_str(), c.value.c_str(), 1);
    ::setenv("TARNWICK_DRIVE_C", tmp.str().c_str(), 1);
    const DriveTable drives = DriveTable::from_environment("/start");
    for (const auto& c : cases)
        ::unsetenv(("TARNWICK_DRIVE_" + std::string(1, c.letter)).c_str());
    ::unsetenv("TARNWICK_DRIVE_C");

    EXPECT_EQ(drives.root('c'), "/start");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const auto drive = drives.drive(c.letter);
        ASSERT_EQ(drive.has_value(), c.kind.has_value());
        if (!drive) continue;
        EXPECT_EQ(drive->kind, *c.kind);
        EXPECT_EQ(drive->path, c.value);
    }
    EXPECT_EQ(drives.root('1'), std::nullopt);
}

// Whether the kernel resolves beneath a directory itself (openat2 with RESOLVE_BENEATH);
// a sandbox may refuse the call.
bool kernel_resolves_beneath() {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (fd < 0) return false;
    ::close(static_cast<int>(fd));
    return true;
}

// The walk that stands in where the kernel has no openat2 must answer as the kernel does.
TEST(Beneath, TheWalkAgreesWithTheKernel) {
    if (!kernel_resolves_beneath())
        GTEST_SKIP() << "this kernel has no openat2: the walk is the only resolver here, with "
                        "nothing to compare it with";
    testing_support::TempDir tmp;
    tmp.write("root/a/b/f", "");
    tmp.write("outside/f", "");
    const fs::path root = tmp.path() / "root";
    fs::create_directory_symlink("b", root / "a/down");
    fs::create_directory_symlink("../a", root / "a/b/up");
    fs::create_directory_symlink("../../outside", root / "a/away");
    fs::create_directory_symlink("../..", root / "a/b/top");
    fs::create_directory_symlink("../../..", root / "a/b/above");
    fs::create_directory_symlink(root / "a", root / "abs");
    fs::create_directory_symlink("loop2", root / "loop1");
    fs::create_directory_symlink("loop1", root / "loop2");
    fs::create_directory_symlink("nowhere", root / "dangling");
    const int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    for (const char* path :
         {"", "a", "a/b", "a/down", "a/down/up/down", "a/b/top/a", "a/b/f", "a/away", "a/b/above",
          "abs", "loop1", "dangling", "missing", "..", "a/../..", "a/b/top"}) {
        SCOPED_TRACE(path);
        auto outcome = [&](int fd) {
            if (fd < 0) return "errno " + std::to_string(errno);
            struct stat st {};
            ::fstat(fd, &st);
            ::close(fd);
            return "inode " + std::to_string(st.st_ino);
        };
        const std::string kernel = outcome(console::open_beneath(dir, path, O_PATH | O_DIRECTORY));
        const std::string walk =
            outcome(console::open_beneath_by_walk(dir, path, O_PATH | O_DIRECTORY));
        EXPECT_EQ(walk, kernel);
    }
    ::close(dir);
}

}  // namespace
