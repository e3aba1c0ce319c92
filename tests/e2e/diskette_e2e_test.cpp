// The disk-command program in a terminal with drive A: a FAT diskette image: listing,
// erasing and formatting it through the keys, and an erase that the program's end
// interrupts still leaves the image whole.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "fat_image.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using namespace std::chrono_literals;

// Whether any process holds `path` open (the tools may outlive the program on purpose,
// to finish what they began).
bool held_open(const fs::path& path) {
    const fs::path target = fs::canonical(path);
    for (const auto& process : fs::directory_iterator("/proc")) {
        std::error_code ignored;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", ignored)) {
            if (fs::read_symlink(fd.path(), ignored) == target) return true;
        }
    }
    return false;
}

struct DisketteCommands : ::testing::Test {
    TempDir package;
    fs::path image_path = package.path() / "a.img";
    std::unique_ptr<FatImage> image;
    std::unique_ptr<PtySession> session;

    void SetUp() override {
        fill();
        start();
    }
    void fill() {
        std::filesystem::remove(image_path);
        image = std::make_unique<FatImage>(image_path);
        image->put("REPORT.WKS", "report");
        image->put("Long name file.txt", "long");
        image->mkdir("SUB");
    }
    void start() {
        PtyOptions options;
        options.cwd = package.str();
        options.env = {{"TARNWICK_DRIVE_A", image_path.string()}};
        session = std::make_unique<PtySession>(TARNWICK_BIN_DIR "/vorminex", options);
        ASSERT_TRUE(at_menu());
    }
    bool at_menu() { return session->wait_for_text("Q  - Quit - Load systems menu"); }
    void type(const std::string& keys, const std::string& then_shown) {
        session->send(keys);
        ASSERT_TRUE(session->wait_for_text(then_shown)) << session->screen_text();
    }
    void expect_clean() const {
        std::string report;
        EXPECT_TRUE(image->clean(report)) << report;
    }
    // The journals in the state directory the program was given (this test's own).
    static long journals() {
        const fs::path dir = fs::path(std::getenv("XDG_STATE_HOME")) / "tarnwick";
        std::error_code none;
        return std::distance(fs::directory_iterator(dir, none), fs::directory_iterator());
    }
};

TEST_F(DisketteCommands, DirectoryOfTheImage) {
    type("d", "Drive/Path to use (default=current):");
    type("A:\r", "Search mask (default=*.*):");
    type("\ry", "Press any key to continue");
    EXPECT_EQ(session->row_text(2), "LONGNA~1.TXT  REPORT.WKS    SUB\\");
    EXPECT_EQ(session->row_text(3),
              "3 File(s)  " + std::to_string(image->bytes_free()) + " bytes free");
    session->send("k");
    EXPECT_TRUE(at_menu());
}

TEST_F(DisketteCommands, EraseAndRenameThroughTheKeys) {
    type("e", "File name:");
    type("a:report.wks\ry", "Is disk drive ready (Y/N)?");
    session->send("y");
    ASSERT_TRUE(at_menu());
    ASSERT_TRUE(session->settle());
    type("r", "Old file name:");
    type("A:LONGNA~1.TXT\r", "New file name:");
    type("A:Short.txt\ry", "Is disk drive ready (Y/N)?");
    session->send("y");
    ASSERT_TRUE(at_menu());
    ASSERT_TRUE(session->settle());
    EXPECT_EQ(image->names(), (std::set<std::string>{"Short.txt", "SUB/"}));
    EXPECT_EQ(image->read("Short.txt"), "long");
    expect_clean();
}

TEST_F(DisketteCommands, FormatThroughTheStandIn) {
    type("f", "Drive letter <ENTER = A>:");
    type("\ry", "Insert new diskette for drive A:");
    ASSERT_TRUE(session->wait_for_text("and press ENTER when ready..."));
    type("\r", "Format another (Y/N)?");
    EXPECT_TRUE(session->term().contains("1,457,664 bytes total disk space"));
    session->send("n\r");
    ASSERT_TRUE(at_menu());
    EXPECT_TRUE(image->names().empty());
    EXPECT_EQ(image->bytes_free(), 1457664u);
    expect_clean();
}

// The program ended, by a signal or by its terminal closing, at moments around an erase
// and around a change of case: a change begun is finished before the program ends, whole,
// with no journal left, and the image is clean either way.
TEST_F(DisketteCommands, AChangeCutShortLeavesTheImageWhole) {
    using Names = std::set<std::string>;
    const struct {
        const char* keys;  // from the menu to the last answer but one
        Names after;
    } changes[] = {
        {"eA:REPORT.WKS\ry", {"Long name file.txt", "SUB/"}},
        {"rA:REPORT.WKS\rA:Report.wks\ry", {"Report.wks", "Long name file.txt", "SUB/"}},
    };
    const struct {
        std::chrono::microseconds delay;
        bool hang_up;  // else SIGTERM
    } ends[] = {{0us, false},     {3000us, false},  {6000us, false},  {9000us, false},
                {12000us, false}, {16000us, false}, {22000us, false}, {30000us, false},
                {0us, true},      {5000us, true},   {10000us, true},  {15000us, true},
                {25000us, true}};
    const Names before = {"REPORT.WKS", "Long name file.txt", "SUB/"};
    for (const auto& change : changes) {
        for (const auto& [delay, hang_up] : ends) {
            SCOPED_TRACE(std::string(change.keys) + ", " + std::to_string(delay.count()) +
                         (hang_up ? " us, hang-up" : " us, SIGTERM"));
            type(change.keys, "Is disk drive ready (Y/N)?");
            session->send("y");
            std::this_thread::sleep_for(delay);
            if (hang_up)
                session->close_master();
            else
                session->send_signal(SIGTERM);
            ASSERT_TRUE(session->wait_exit());
            for (int i = 0; i < 500 && held_open(image_path); ++i)
                std::this_thread::sleep_for(10ms);
            ASSERT_FALSE(held_open(image_path));
            const Names names = image->names();
            EXPECT_TRUE(names == before || names == change.after) << testing::PrintToString(names);
            expect_clean();
            EXPECT_EQ(journals(), 0) << "the change was finished, not left to its journal";
            fill();
            start();
        }
    }
}

}  // namespace
