// How the disk-command program waits for keys, in a pseudo-terminal: a loop that polls
// sleeps once a poll has found nothing, and still answers a key, a resize and a hang-up;
// keys typed ahead are all taken before a frame is drawn, so a paste costs the last
// screen only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "pty_session.hpp"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

const std::string vorminex = TARNWICK_BIN_DIR "/vorminex";

// Times the process has given up the processor of its own accord: each one a wake-up.
long wake_ups(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
    return -1;
}

struct Place {
    const char* name;
    const char* keys;  // from the menu
    const char* shown;
};

class Idle : public ::testing::TestWithParam<Place> {};

TEST_P(Idle, ALoopThatPollsSleeps) {
    PtySession session(vorminex);
    ASSERT_TRUE(session.wait_for_text("Disk Command Menu"));
    session.send(GetParam().keys);
    ASSERT_TRUE(session.wait_for_text(GetParam().shown)) << session.screen_text();
    ASSERT_TRUE(session.settle());
    const long before = wake_ups(session.pid());
    // However loaded the machine, a process asleep in poll does not wake by itself.
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(wake_ups(session.pid()) - before, 1) << "the poll loop keeps waking up";
}

INSTANTIATE_TEST_SUITE_P(Waiting, Idle,
                         ::testing::Values(Place{"Menu", "", "Q  - Quit"},
                                           Place{"Field", "e", "File name:"},
                                           Place{"DiskQuestion", "d\r\r", "(Y/N)?"}),
                         [](const auto& place) { return std::string(place.param.name); });

TEST(Waiting, ASleepingFieldStillAnswersAResizeAKeyAndAHangUp) {
    PtySession session(vorminex);
    ASSERT_TRUE(session.wait_for_text("Disk Command Menu"));
    session.send("e");
    ASSERT_TRUE(session.wait_for_text("File name:"));
    ASSERT_TRUE(session.settle());
    session.resize(100, 30);
    // Centred again: 30 columns of margin, 2 rows above.
    EXPECT_TRUE(session.wait_for([&] {
        return session.row_text(10) == std::string(30, ' ') + "  File name:";
    })) << session.screen_text();
    ASSERT_TRUE(session.settle());
    session.send("a");
    EXPECT_TRUE(session.wait_for_text("File name: a")) << session.screen_text();
    ASSERT_TRUE(session.settle());
    session.close_master();
    EXPECT_EQ(session.wait_exit(), exited_with(129));
}

TEST(Waiting, KeysTypedAheadDrawOnlyTheLastScreen) {
    PtySession session(vorminex);
    ASSERT_TRUE(session.wait_for_text("Disk Command Menu"));
    ASSERT_TRUE(session.settle());
    // A paste of 100 keys: the erase command, then 33 times a name, Enter and "n" (the
    // name is not correct), which leaves the empty erase field.
    std::string paste = "e";
    for (int i = 0; i < 33; ++i)
        paste += "x\rn";
    const std::size_t before = session.output().size();
    session.send(paste);
    ASSERT_TRUE(session.settle());
    const std::string drawn = session.output().substr(before);
    EXPECT_EQ(drawn.find("correct"), std::string::npos) << "an intermediate screen was drawn";
    EXPECT_LE(drawn.size(), 400u);
    EXPECT_EQ(session.row_text(8), std::string(20, ' ') + "  File name:");
    EXPECT_TRUE(session.term().cursor_visible());
    EXPECT_EQ(session.term().cursor_column(), 20 + 14);
}

}  // namespace
