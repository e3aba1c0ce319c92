// The guard's writes as separate packets: taking the terminal writes nothing, so the
// first frame carries the switch to the alternate screen and the user's shell gives way
// to the full screen in one write. The output is a packet socket, which keeps every
// write apart; the input is a pseudo-terminal, whose modes the guard takes. And the
// guard's writes on a pseudo-terminal: through a description of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "terminal/guard.hpp"

namespace {

using console::TerminalGuard;

struct Wires {
    int master = -1;
    int slave = -1;
    int out = -1;   // the guard writes here
    int seen = -1;  // and the test reads its packets here
    Wires() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master);
        ::unlockpt(master);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        int pair[2];
        ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
        out = pair[0];
        seen = pair[1];
    }
    ~Wires() {
        for (int fd : {master, slave, out, seen})
            ::close(fd);
    }
    std::vector<std::string> packets() const {
        std::vector<std::string> all;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(seen, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) return all;
            all.emplace_back(buffer, static_cast<std::size_t>(n));
        }
    }
};

// The guard on `input`, writing to `output`; null, and the test failed, where it cannot
// be taken.
std::unique_ptr<TerminalGuard> take(int input, int output) {
    std::string why;
    auto guard = TerminalGuard::take(input, output, why);
    EXPECT_TRUE(guard) << why;
    return guard;
}

constexpr const char* enter_screen = "\x1b[?1049h";
constexpr const char* leave_screen = "\x1b[?1049l";

TEST(TerminalGuard, FirstFrameCarriesTheAlternateScreen) {
    Wires wires;
    ASSERT_GE(wires.slave, 0);
    auto guard = take(wires.slave, wires.out);
    ASSERT_TRUE(guard);
    EXPECT_TRUE(wires.packets().empty()) << "taking the terminal writes nothing yet";

    std::string frame = "FRAME";
    guard->open_screen(frame);
    EXPECT_EQ(frame, std::string(enter_screen) + "FRAME");
    std::string next = "NEXT";
    guard->open_screen(next);
    EXPECT_EQ(next, "NEXT") << "the switch is made once";

    guard->give_back();
    const auto restored = wires.packets();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_NE(restored[0].find(leave_screen), std::string::npos) << restored[0];
}

TEST(TerminalGuard, GivenBackBeforeAFrameLeavesNoScreen) {
    Wires wires;
    ASSERT_GE(wires.slave, 0);
    auto guard = take(wires.slave, wires.out);
    ASSERT_TRUE(guard);
    guard->give_back();
    const auto restored = wires.packets();
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].find(leave_screen), std::string::npos) << restored[0];
    EXPECT_NE(restored[0].find("\x1b[?25h"), std::string::npos) << "the cursor shown";

    // Taken back (after a child or a failed hand-over) it switches at once, as before.
    guard->take_back();
    const auto taken = wires.packets();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0], enter_screen);
}

TEST(TerminalGuard, WritesGoToTheTerminalThroughADescriptionOfItsOwn) {
    // A pseudo-terminal is opened again by its name; the description the user's shell
    // shares keeps blocking.
    Wires wires;
    ASSERT_GE(wires.slave, 0);
    auto guard = take(wires.slave, wires.slave);
    ASSERT_TRUE(guard);
    ASSERT_TRUE(guard->write("FRAME"));
    std::string got;
    char buffer[64];
    while (got.size() < 5) {
        pollfd ready{wires.master, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 5000), 1) << "got only: " << got;
        const ssize_t n = ::read(wires.master, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, "FRAME");
    EXPECT_EQ(::fcntl(wires.slave, F_GETFL) & O_NONBLOCK, 0);
    guard->give_back();
}

TEST(TerminalGuard, AReadOfInputASignalKeyFlushedComesBackEmpty) {
    // Ctrl+Z or Ctrl+C flushes what the terminal had waiting, between the look that saw a
    // key and the read that takes it; that read must not wait for the next key.
    Wires wires;
    ASSERT_GE(wires.slave, 0);
    auto guard = take(wires.slave, wires.out);
    ASSERT_TRUE(guard);
    ASSERT_EQ(::write(wires.master, "x", 1), 1);
    int waiting = 0;
    for (int i = 0; i < 1000 && waiting == 0; ++i) {
        ::ioctl(wires.slave, FIONREAD, &waiting);
        if (waiting == 0) ::usleep(1000);
    }
    ASSERT_EQ(waiting, 1);
    ::tcflush(wires.slave, TCIFLUSH);
    const pid_t reader = ::fork();
    if (reader == 0) {
        ::alarm(5);  // a read that waits ends here, by the alarm
        char byte = 0;
        ::_exit(::read(wires.slave, &byte, 1) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    guard->give_back();
}

}  // namespace
