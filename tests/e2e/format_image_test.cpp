// The format stand-in on a drive that is a diskette image, run as the built program: a
// fresh FAT12 file system written, a missing image made, and what is no diskette (too
// large, write-protected, not confirmed) left exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "fat_image.hpp"
#include "loop_device.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::FatImage;

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Dialogue {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs `format A:` with A: at `image`, its answers read from `input`.
Dialogue format_a(const testing_support::TempDir& tmp, const fs::path& image,
                  const std::string& input) {
    const fs::path in = tmp.write("input", input);
    const fs::path out = tmp.path() / "output";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string program = TARNWICK_BIN_DIR "/format";
    const std::string drive_a = "TARNWICK_DRIVE_A=" + image.string();
    char* argv[] = {const_cast<char*>("format"), const_cast<char*>("A:"), nullptr};
    char* envp[] = {const_cast<char*>(drive_a.c_str()),
                    const_cast<char*>("PATH=/usr/local/bin:/usr/bin:/bin"), nullptr};
    pid_t pid = 0;
    Dialogue run;
    if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = file_bytes(out);
    return run;
}

class FormatImage : public ::testing::Test {
  protected:
    void expect_fresh_diskette() const {
        EXPECT_EQ(fs::file_size(image_path), 1474560u);
        const FatImage formatted = FatImage::existing(image_path);
        std::string report;
        EXPECT_TRUE(formatted.clean(report)) << report;
        EXPECT_TRUE(formatted.names().empty());
        EXPECT_EQ(formatted.bytes_free(), 1457664u);
        // The file system type the boot sector names.
        EXPECT_EQ(file_bytes(image_path).substr(54, 8), "FAT12   ");
    }

    testing_support::TempDir tmp;
    fs::path image_path = tmp.path() / "a.img";
};

TEST_F(FormatImage, AnImageWithFilesBecomesAnEmptyDiskette) {
    FatImage image(image_path);
    image.put("REPORT.WKS", std::string(200000, 'r'));
    image.mkdir("SUB");
    image.put("SUB/Long name.txt", "long");
    const Dialogue run = format_a(tmp, image_path, "\nn\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Format complete\n\n   1457664 bytes total disk space\n"
                              "   1457664 bytes available on disk\n"),
              std::string::npos)
        << run.output;
    // Nothing of the old files is left, not even in the free space.
    EXPECT_EQ(file_bytes(image_path).find("rrrrrrrr"), std::string::npos);
    expect_fresh_diskette();
}

TEST_F(FormatImage, AMissingImageIsMade) {
    const Dialogue run = format_a(tmp, image_path, "\nn\n");
    EXPECT_EQ(run.status, 0) << run.output;
    expect_fresh_diskette();
}

TEST_F(FormatImage, WhatIsNoDisketteIsLeftAsItWas) {
    struct Case {
        const char* name;
        std::size_t bytes;  // of random bytes; 0 for no file
        fs::perms perms;
        const char* input;
        const char* says;
    };
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    const Case cases[] = {
        {"a 3 MB file", 3u << 20, rw, "\n", "more than a 2.88 MB diskette"},
        {"a write-protected image", 1474560, fs::perms::owner_read, "\nn\n", "write-protected"},
        {"not confirmed", 1474560, rw, "y\n", "Nothing was changed"},
        {"not confirmed, no image yet", 0, rw, "", "Nothing was changed"},
    };
    std::mt19937 random(14);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(image_path);
        std::string bytes(c.bytes, '\0');
        for (auto& b : bytes)
            b = static_cast<char>(random());
        if (c.bytes > 0) {
            std::ofstream(image_path, std::ios::binary) << bytes;
            fs::permissions(image_path, c.perms);
        }
        const Dialogue run = format_a(tmp, image_path, c.input);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(fs::exists(image_path), c.bytes > 0);
        if (c.bytes > 0) {
            EXPECT_EQ(file_bytes(image_path), bytes);
        }
        if (fs::exists(image_path)) fs::permissions(image_path, rw);
    }
}

// A diskette drive's device, and a disk behind a device variable set by mistake.
TEST_F(FormatImage, OnlyADeviceOfDisketteSizeIsFormatted) {
    const fs::path disk = tmp.path() / "disk.img";
    std::mt19937 random(14);
    std::string bytes(3u << 20, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    std::ofstream(disk, std::ios::binary) << bytes;
    std::ofstream(image_path, std::ios::binary) << bytes.substr(0, 1474560);
    const testing_support::LoopDevice hard_disk(disk, false);
    const testing_support::LoopDevice diskette(image_path, false);
    if (hard_disk.device().empty() || diskette.device().empty())
        GTEST_SKIP() << "this machine cannot make a loop device";

    const Dialogue refused = format_a(tmp, hard_disk.device(), "\n");
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("more than a 2.88 MB diskette"), std::string::npos);
    EXPECT_EQ(file_bytes(disk), bytes);

    const Dialogue formatted = format_a(tmp, diskette.device(), "\nn\n");
    EXPECT_EQ(formatted.status, 0) << formatted.output;
    const FatImage image = FatImage::existing(image_path);
    std::string report;
    EXPECT_TRUE(image.clean(report)) << report;
    EXPECT_EQ(image.bytes_free(), 1457664u);
}

}  // namespace
