// The test and bench terminal itself: a terminal on a slow link takes no more than its
// rate allows, and one of a given kind answers what a program asks with that kind's
// answers, in the order asked. The program is a shell line, so only the terminal is
// under test.
#include <gtest/gtest.h>
#include <poll.h>

#include <string>

#include "pty_session.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::PtyOptions;
using testing_support::PtySession;

PtyOptions shell_line(const std::string& line) {
    PtyOptions options;
    options.args = {"-c", line};
    return options;
}

TEST(PtyProgram, ASlowTerminalReadsNoFasterThanItsRate) {
    PtySession p("/bin/sh", shell_line("printf '%0600d' 0; sleep 30"));
    // The whole output waits to be read before the terminal turns slow.
    pollfd ready{p.master(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 10000), 1);
    p.read_at_rate(1000);
    ASSERT_TRUE(p.read_some(5s));
    // A hundredth of a second's worth at the most, however long the read waited.
    EXPECT_LE(p.bytes_received(), 10u);
    EXPECT_TRUE(p.wait_for([&] { return p.bytes_received() >= 600; }, 20s));
    EXPECT_EQ(p.output(), std::string(600, '0'));
}

TEST(PtyProgram, AnswersAsItsKindInTheOrderAsked) {
    PtyOptions options = shell_line(
        "stty raw -echo; printf 'a\\033[>qb\\033[5n'; head -c 11 | od -An -tx1; "
        "sleep 30");
    options.replies = testing_support::TerminalReplies{"\x1bP>|T\x1b\\", "", ""};
    PtySession p("/bin/sh", options);
    EXPECT_TRUE(p.wait_for_text("1b 50 3e 7c 54 1b 5c 1b 5b 30 6e")) << p.screen_text();
    EXPECT_EQ(p.request_bytes(), 8u);
}

}  // namespace
