// The package directory's diskettes as drives A: and B:: what is there, or where a link
// leads, read from the directory the program starts in, whatever the current one is.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>

#include "disk/drives.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using console::DriveKind;
using console::DriveTable;
using testing_support::TempDir;

struct DisketteCase {
    const char* name;
    // Puts diskette-a into `start`; returns what drive A: must lead to ("" for no drive).
    std::function<fs::path(const TempDir&, const fs::path& start)> put;
    DriveKind kind;
};

class LastingDiskette : public testing::TestWithParam<DisketteCase> {};

TEST_P(LastingDiskette, LeadsWhereTheEntryLeads) {
    ::unsetenv("TARNWICK_DRIVE_A");
    TempDir tmp;
    const fs::path start = tmp.mkdir("pkg");
    const fs::path expected = GetParam().put(tmp, start);
    // Run from elsewhere, so that a link is never read from the current directory.
    const fs::path here = fs::current_path();
    fs::current_path(tmp.mkdir("elsewhere"));
    const auto drive = DriveTable::from_environment(start.string()).drive('A');
    fs::current_path(here);
    if (expected.empty()) {
        EXPECT_FALSE(drive);
        return;
    }
    ASSERT_TRUE(drive);
    EXPECT_EQ(drive->kind, GetParam().kind);
    EXPECT_EQ(drive->named_by, "diskette-a");
    if (fs::exists(expected)) {
        EXPECT_TRUE(fs::equivalent(drive->path, expected)) << drive->path;
    } else {
        EXPECT_EQ(fs::path(drive->path).lexically_normal(), expected.lexically_normal());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastingDiskette,
    testing::Values(DisketteCase{"AFolder",
                                 [](const TempDir& tmp, const fs::path&) {
                                     return tmp.mkdir("pkg/diskette-a");
                                 },
                                 DriveKind::directory},
                    DisketteCase{"AnAbsoluteLinkToAnImage",
                                 [](const TempDir& tmp, const fs::path& start) {
                                     const fs::path image = tmp.write("images/a.img", "");
                                     fs::create_symlink(image, start / "diskette-a");
                                     return image;
                                 },
                                 DriveKind::diskette},
                    DisketteCase{"ARelativeLinkToAnImage",
                                 [](const TempDir& tmp, const fs::path& start) {
                                     const fs::path image = tmp.write("images/a.img", "");
                                     fs::create_symlink("../images/a.img", start / "diskette-a");
                                     return image;
                                 },
                                 DriveKind::diskette},
                    DisketteCase{"ALinkToAFolder",
                                 [](const TempDir& tmp, const fs::path& start) {
                                     const fs::path folder = tmp.mkdir("floppy");
                                     fs::create_symlink("../floppy", start / "diskette-a");
                                     return folder;
                                 },
                                 DriveKind::directory},
                    // A link to an image format has not made yet is still drive A:.
                    DisketteCase{"ALinkToAnImageNotMadeYet",
                                 [](const TempDir&, const fs::path& start) {
                                     fs::create_symlink("new.img", start / "diskette-a");
                                     return start / "new.img";
                                 },
                                 DriveKind::diskette},
                    DisketteCase{"Nothing",
                                 [](const TempDir&, const fs::path&) { return fs::path(); },
                                 DriveKind::directory}),
    [](const auto& each) { return each.param.name; });

}  // namespace
