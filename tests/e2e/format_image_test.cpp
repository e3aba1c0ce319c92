// The format stand-in on a drive that is a diskette image or device, run as the built
// program: a fresh FAT12 file system at the diskette's own size, a missing image made
// only under an image's name, and what is no diskette (a size no diskette has, no FAT
// file system, write-protected, locked, swapped under it, not confirmed) left exactly as
// it was, byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "fat_image.hpp"
#include "loop_device.hpp"
#include "pty_session.hpp"
#include "sys/host_paths.hpp"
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

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Dialogue {
    int status = -1;
    std::string output;  // standard output and standard error together
    // The output with its lines joined, as a sentence is found wherever it was broken.
    std::string said() const {
        std::string joined = output;
        for (char& c : joined)
            if (c == '\n') c = ' ';
        return joined;
    }
};

// Runs `format A:` with A: at `image`, its answers read from `input`, the tools looked
// for on `search_path`.
Dialogue format_a(const testing_support::TempDir& tmp, const fs::path& image,
                  const std::string& input,
                  const std::string& search_path = console::default_search_path) {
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
    const std::string path = "PATH=" + search_path;
    char* envp[] = {const_cast<char*>(drive_a.c_str()), const_cast<char*>(path.c_str()), nullptr};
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

// A little-endian number of the boot sector.
unsigned boot_field(const std::string& image, std::size_t at, std::size_t bytes) {
    unsigned value = 0;
    for (std::size_t i = bytes; i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(image[at + i]);
    return value;
}

// Every size a diskette had, with what the diskette system's format made of it.
struct Standard {
    int kilobytes;
    unsigned long long free;  // bytes free, formatted
    const char* shown;        // the dialogue's figure
    unsigned sectors_per_track;
    unsigned heads;
};
constexpr Standard standards[] = {
    {160, 160256, "160,256", 8, 1},      {180, 179712, "179,712", 9, 1},
    {320, 322560, "322,560", 8, 2},      {360, 362496, "362,496", 9, 2},
    {720, 730112, "730,112", 9, 2},      {1200, 1213952, "1,213,952", 15, 2},
    {1440, 1457664, "1,457,664", 18, 2}, {2880, 2931712, "2,931,712", 36, 2},
};

class FormatImage : public ::testing::Test {
  protected:
    // A fresh, empty diskette of `kilobytes` at image_path, as the tools see it.
    void expect_fresh_diskette(int kilobytes) const {
        const Standard* standard = nullptr;
        for (const auto& s : standards)
            if (s.kilobytes == kilobytes) standard = &s;
        ASSERT_NE(standard, nullptr);
        EXPECT_EQ(fs::file_size(image_path), kilobytes * 1024u);
        const FatImage formatted = FatImage::existing(image_path);
        std::string report;
        EXPECT_TRUE(formatted.clean(report)) << report;
        EXPECT_TRUE(formatted.names().empty());
        EXPECT_EQ(formatted.bytes_free(), standard->free);
        const std::string bytes = file_bytes(image_path);
        EXPECT_EQ(bytes.substr(54, 8), "FAT12   ");
        EXPECT_EQ(boot_field(bytes, 19, 2), kilobytes * 2u) << "sectors in all";
        EXPECT_EQ(boot_field(bytes, 24, 2), standard->sectors_per_track);
        EXPECT_EQ(boot_field(bytes, 26, 2), standard->heads);
    }

    testing_support::TempDir tmp;
    fs::path image_path = tmp.path() / "a.img";
};

TEST_F(FormatImage, EveryStandardSizeIsFormattedAtItsOwnSize) {
    for (const auto& s : standards) {
        SCOPED_TRACE(s.kilobytes);
        fs::remove(image_path);
        const FatImage image(image_path, s.kilobytes);
        image.put("REPORT.WKS", std::string(100000, 'r'));
        const Dialogue run = format_a(tmp, image_path, "\nn\n");
        EXPECT_EQ(run.status, 0) << run.output;
        const std::string shown = std::string(13 - std::strlen(s.shown), ' ') + s.shown;
        EXPECT_NE(run.output.find("Format complete\n\n" + shown + " bytes total disk space\n" +
                                  shown + " bytes available on disk\n"),
                  std::string::npos)
            << run.output;
        // Nothing of the old files is left, not even in the free space.
        EXPECT_EQ(file_bytes(image_path).find("rrrrrrrr"), std::string::npos);
        expect_fresh_diskette(s.kilobytes);
    }
}

// A missing image is made under an image's name only; a blank file (empty, or only
// zero bytes) is a diskette with nothing on it.
TEST_F(FormatImage, WhatHoldsNothingYetBecomesADiskette) {
    const struct {
        const char* name;
        long long bytes;  // of zero bytes; -1 for no file
        int kilobytes;    // formatted at; 0 for refused
        const char* says;
    } cases[] = {
        {"a.img", -1, 1440, "Format complete"},
        {"a.IMA", -1, 1440, "Format complete"},
        {"a.dsk", -1, 1440, "Format complete"},
        {"a.vfd", -1, 1440, "Format complete"},
        {"work", -1, 0, "only under a name ending in .img"},
        {"a.img.txt", -1, 0, "touch it"},
        {"work.im", -1, 0, "mkfs.fat -C NAME 1440"},
        // The drive table's one rule: a name that ends in an image's suffix is an image.
        {".img", -1, 1440, "Format complete"},
        {"work", 0, 1440, "Format complete"},
        {"blank", 737280, 720, "Format complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" of ") + std::to_string(c.bytes));
        image_path = tmp.path() / "drives" / c.name;
        fs::remove_all(tmp.path() / "drives");
        fs::create_directory(tmp.path() / "drives");
        if (c.bytes >= 0) write_file(image_path, std::string(c.bytes, '\0'));
        const Dialogue run = format_a(tmp, image_path, "\nn\n");
        EXPECT_EQ(run.status, c.kilobytes > 0 ? 0 : 1) << run.output;
        EXPECT_NE(run.said().find(c.says), std::string::npos) << run.output;
        if (c.kilobytes > 0) {
            expect_fresh_diskette(c.kilobytes);
        } else {
            EXPECT_TRUE(fs::is_empty(tmp.path() / "drives")) << "nothing was made";
        }
    }
}

TEST_F(FormatImage, WhatIsNoDisketteIsLeftAsItWas) {
    struct Case {
        const char* name;
        std::string bytes;  // none: no file
        fs::perms perms;
        const char* input;
        int status;
        const char* says;
        std::string search_path = console::default_search_path;
    };
    const auto rw = fs::perms::owner_read | fs::perms::owner_write;
    std::string text;
    while (text.size() < 1474560)
        text += "A line of a letter, kept in a file of a diskette's size.\n";
    text.resize(1474560);
    const Case cases[] = {
        {"a 3 MB file", random_bytes(3u << 20, 1), rw, "\n", 1, "more than a 2.88 MB diskette"},
        {"a 2 MB document", "%PDF-1.4\n" + random_bytes(2u << 20, 2), rw, "\n", 1,
         "a size format does not make"},
        {"a text file of a diskette's size", text, rw, "\n", 1, "holds no FAT file system"},
        {"a write-protected image", random_bytes(1474560, 3), fs::perms::owner_read, "\nn\n", 1,
         "Disk is write-protected. Nothing was changed."},
        {"not confirmed", random_bytes(1474560, 4), rw, "y\n", 1, "Nothing was changed"},
        {"mtools not installed", random_bytes(1474560, 5), rw, "\n", 1,
         "Install the Debian package mtools", tmp.mkdir("no tools").string()},
        {"not confirmed, no image yet", "", rw, "", 1, "Nothing was changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(image_path);
        if (!c.bytes.empty()) {
            write_file(image_path, c.bytes);
            fs::permissions(image_path, c.perms);
        }
        const Dialogue run = format_a(tmp, image_path, c.input, c.search_path);
        EXPECT_EQ(run.status, c.status) << run.output;
        EXPECT_NE(run.said().find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Format complete"), std::string::npos) << run.output;
        EXPECT_EQ(fs::exists(image_path), !c.bytes.empty());
        if (!c.bytes.empty()) {
            EXPECT_TRUE(file_bytes(image_path) == c.bytes) << "the file was changed";
            fs::permissions(image_path, rw);
        }
    }
}

// An image file's size is known before its diskette is asked for: one format does not make
// (a DMF diskette, a file of a round million bytes, more than the largest) is refused
// then, naming its size and the sizes format makes, and the file stays as it was.
TEST_F(FormatImage, ASizeItDoesNotMakeIsRefusedBeforeTheQuestion) {
    const fs::path dmf = tmp.path() / "dmf.img";
    FatImage(dmf, {"-f", "2", "-r", "16", "-s", "4"}, 1680).put("REPORT.WKS", "report");
    const struct {
        const char* what;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"a 1.68 MB DMF diskette", file_bytes(dmf),
         "holds 1720320 bytes, a size format does not make. It makes diskettes of 163840 bytes "
         "(160 KB), 184320 (180 KB), 327680 (320 KB), 368640 (360 KB), 737280 (720 KB), 1228800 "
         "(1.2 MB), 1474560 (1.44 MB) or 2949120 (2.88 MB), and leaves this file alone. Nothing "
         "was changed."},
        {"a million bytes", random_bytes(1000000, 9),
         "holds 1000000 bytes, a size format does not"},
        {"3 MB", random_bytes(3u << 20, 10), "holds 3145728 bytes, more than a 2.88 MB diskette"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(image_path, c.bytes);
        const Dialogue run = format_a(tmp, image_path, "\nn\n");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output.find("Insert new diskette"), std::string::npos) << run.output;
        EXPECT_NE(run.said().find(c.says), std::string::npos) << run.output;
        EXPECT_TRUE(file_bytes(image_path) == c.bytes) << "the file was changed";
    }
}

// What the size said before the question is checked again after Enter, on the file then
// written: an image that grew meanwhile is refused and stays as it grew.
TEST_F(FormatImage, TheSizeIsCheckedAgainAfterEnter) {
    FatImage(image_path).put("REPORT.WKS", "report");
    testing_support::PtyOptions options;
    options.args = {"A:"};
    options.env = {{"TARNWICK_DRIVE_A", image_path.string()}};
    testing_support::PtySession session(TARNWICK_BIN_DIR "/format", options);
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready...")) << session.screen_text();
    const std::string grown = file_bytes(image_path) + random_bytes(4096, 11);
    write_file(image_path, grown);
    session.send("\r");
    EXPECT_EQ(session.wait_exit(), testing_support::exited_with(1));
    EXPECT_TRUE(session.term().contains("holds 1478656 bytes, a size format"))
        << session.screen_text();
    EXPECT_TRUE(file_bytes(image_path) == grown) << "the file was changed";
}

// mformat writes a memory file, which is judged before anything goes onto the diskette: a
// tool that fails, or one that writes something other than a fresh file system, leaves
// the image exactly as it was (a blank one blank, a missing one missing).
TEST_F(FormatImage, AFailedMformatLeavesTheImageAsItWas) {
    const fs::path fails = tmp.mkdir("fails");
    tmp.write("fails/mformat", "#!/bin/sh\necho 'mformat: the disk is on fire' >&2\nexit 1\n");
    const fs::path garbles = tmp.mkdir("garbles");
    tmp.write("garbles/mformat", "#!/bin/sh\nprintf 'not a boot sector' >&3\nexit 0\n");
    for (const fs::path& tool : {fails / "mformat", garbles / "mformat"})
        fs::permissions(tool, fs::perms::owner_all);
    std::string fat;
    {
        const FatImage image(tmp.path() / "made.img");
        image.put("REPORT.WKS", "report");
        fat = image.bytes();
    }
    const struct {
        const char* what;
        fs::path tools;
        const char* image;  // "" for none
        const char* says;
    } cases[] = {
        {"failing, on a diskette", fails, "fat", "the disk is on fire"},
        {"failing, on an empty file", fails, "empty", "the disk is on fire"},
        {"failing, on no image yet", fails, "", "the disk is on fire"},
        {"writing garbage, on a diskette", garbles, "fat", "mformat made no fresh file system"},
        {"writing garbage, on no image yet", garbles, "", "mformat made no fresh file system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(image_path);
        const std::string bytes = std::string(c.image) == "fat" ? fat : "";
        if (*c.image != '\0') write_file(image_path, bytes);
        const Dialogue run = format_a(tmp, image_path, "\nn\n",
                                      c.tools.string() + ":" + console::default_search_path);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.said().find(c.says), std::string::npos) << run.output;
        EXPECT_NE(run.said().find("Format not complete. Nothing was changed."), std::string::npos)
            << run.output;
        EXPECT_EQ(fs::exists(image_path), *c.image != '\0');
        if (*c.image != '\0') {
            EXPECT_TRUE(file_bytes(image_path) == bytes) << "the image was changed";
        }
    }
}

// One byte under and over every diskette's size is no diskette: a FAT image of that
// size with a byte taken away or added stays as it was.
TEST_F(FormatImage, OneByteOffADisketteSizeIsRefused) {
    for (const auto& s : standards) {
        fs::remove(image_path);
        FatImage(image_path, s.kilobytes).put("REPORT.WKS", "report");
        const std::string image = file_bytes(image_path);
        for (const std::string& bytes : {image.substr(0, image.size() - 1), image + '\0'}) {
            SCOPED_TRACE(std::to_string(s.kilobytes) + " KB, " + std::to_string(bytes.size()) +
                         " bytes");
            write_file(image_path, bytes);
            const Dialogue run = format_a(tmp, image_path, "\nn\n");
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.said().find("holds " + std::to_string(bytes.size()) + " bytes"),
                      std::string::npos)
                << run.output;
            EXPECT_TRUE(file_bytes(image_path) == bytes) << "the file was changed";
        }
    }
    write_file(image_path, std::string(1, '\0'));
    EXPECT_EQ(format_a(tmp, image_path, "\nn\n").status, 1);
    EXPECT_EQ(fs::file_size(image_path), 1u);
}

// An image an emulator has inserted is held locked: each kind of lock it may take
// leaves the image alone.
TEST_F(FormatImage, AnImageHeldLockedIsLeftAsItWas) {
    enum class Lock { flock, open_file, process };
    for (const Lock kind : {Lock::flock, Lock::open_file, Lock::process}) {
        SCOPED_TRACE(static_cast<int>(kind));
        fs::remove(image_path);
        FatImage(image_path).put("REPORT.WKS", "report");
        const std::string before = file_bytes(image_path);
        const int held = ::open(image_path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        const int locked = kind == Lock::flock       ? ::flock(held, LOCK_EX)
                           : kind == Lock::open_file ? ::fcntl(held, F_OFD_SETLK, &whole)
                                                     : ::fcntl(held, F_SETLK, &whole);
        ASSERT_EQ(locked, 0);
        const Dialogue run = format_a(tmp, image_path, "\nn\n");
        ::close(held);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.said().find("holds it locked. Nothing was changed."), std::string::npos)
            << run.output;
        EXPECT_TRUE(file_bytes(image_path) == before) << "the image was changed";
    }
}

// The drive is a link that another program keeps pointing at a diskette image and at a
// large file (a FAT file system of 4 MB, so that only its size tells it apart) in turn
// while format runs: whatever format opened is what it checked, so the large file is
// never written.
TEST_F(FormatImage, ALinkSwappedDuringTheChecksNeverWritesTheLargeFile) {
    const fs::path small = tmp.path() / "small.img";
    const fs::path large = tmp.path() / "large.bin";
    FatImage(small).put("REPORT.WKS", "report");
    FatImage(large, 4096).put("KEEP.DAT", random_bytes(100000, 5));
    const std::string large_bytes = file_bytes(large);
    const fs::path link = tmp.path() / "drive";
    fs::create_symlink(small, link);
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        const fs::path next = tmp.path() / "drive.next";
        for (bool to_large = true; !stop; to_large = !to_large) {
            ::symlink((to_large ? large : small).c_str(), next.c_str());
            ::rename(next.c_str(), link.c_str());
        }
    });
    int formatted = 0, refused = 0;
    for (int i = 0; i < 150; ++i) {
        const Dialogue run = format_a(tmp, link, "\nn\n");
        if (run.status == 0) ++formatted;
        if (run.said().find("more than a 2.88 MB diskette") != std::string::npos) ++refused;
        if (fs::file_size(large) != large_bytes.size()) break;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(formatted + refused, 150);
    EXPECT_TRUE(file_bytes(large) == large_bytes) << "the large file was written";
    std::string report;
    EXPECT_TRUE(FatImage::existing(small).clean(report)) << report;
}

// A diskette drive's device is formatted at the diskette's size, whatever it held (a
// new diskette holds nothing); a disk behind a device variable set by mistake, a drive
// without a diskette, and a write-protected diskette are left alone, each said once the
// diskette has been asked for.
TEST_F(FormatImage, ADeviceIsFormattedAtItsDisketteSizeOnly) {
    std::string fat_1440;
    {
        const fs::path made = tmp.path() / "made.img";
        FatImage(made).put("REPORT.WKS", "report");
        fat_1440 = file_bytes(made);
    }
    const struct {
        const char* what;
        std::string bytes;  // behind the device
        bool read_only;
        int status;
        const char* says;
    } cases[] = {
        {"a 720 KB diskette holding anything", random_bytes(737280, 6), false, 0,
         "      730,112 bytes total disk space"},
        {"a disk", random_bytes(3u << 20, 7), false, 1, "more than a 2.88 MB diskette"},
        {"a 1 MB disk", random_bytes(1u << 20, 8), false, 1, "a size format does not make"},
        {"no diskette in the drive", "", false, 1, "No disk inserted"},
        {"a write-protected diskette", fat_1440, true, 1,
         "Disk is write-protected. Nothing was changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(image_path, c.bytes);
        const testing_support::LoopDevice device(image_path, c.read_only);
        if (device.device().empty()) GTEST_SKIP() << "this machine cannot make a loop device";
        const Dialogue run = format_a(tmp, device.device(), "\nn\n");
        EXPECT_EQ(run.status, c.status) << run.output;
        // A device's diskette is known once it is in: asked for first, whatever it holds.
        EXPECT_EQ(run.output.find("Insert new diskette for drive A:"), 0u) << run.output;
        EXPECT_NE((c.status == 0 ? run.output : run.said()).find(c.says), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("plain_io"), std::string::npos) << run.output;
        if (c.status == 0) {
            expect_fresh_diskette(720);
        } else {
            EXPECT_TRUE(file_bytes(image_path) == c.bytes) << "the device was changed";
        }
    }
}

}  // namespace
