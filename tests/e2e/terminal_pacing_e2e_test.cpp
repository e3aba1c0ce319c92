// Pacing by the terminal's answer, end to end: this test binary, started again in a
// pseudo-terminal as a small program on the terminal backend that shows each key typed,
// and the test as a slow terminal that answers the program's requests when it chooses.
// While the answer to a status request is outstanding the next frame waits, keys are
// still taken, and the answer reaches neither the program nor a dialogue as a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "pty_session.hpp"
#include "services/terminal_backend.hpp"
#include "temp_dir.hpp"
#include "text/screen.hpp"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

constexpr const char* scenario_variable = "TERMINAL_PACING_SCENARIO";
constexpr std::string_view request = "\x1b[5n";
constexpr std::string_view ready = "\x1b[0n";

// Shows each key after "keys:", runs $TERMINAL_PACING_LINE in the shell's dialogue on
// "!", ends on "q".
int play() {
    std::string why;
    auto terminal = console::TerminalBackend::open(why);
    if (!terminal) return 2;
    console::Screen screen;
    screen.set_width(40);
    screen.print("keys:");
    for (;;) {
        const console::Key key = terminal->display().read_key(screen, true);
        if (key == "q") return 0;
        if (key == "!")
            terminal->run_shell(screen, std::getenv("TERMINAL_PACING_LINE"));
        else
            screen.print(key);
    }
}

// Runs before the tests: a scenario run never reaches them.
[[maybe_unused]] const bool scenario_played = [] {
    if (std::getenv(scenario_variable)) std::exit(play());
    return false;
}();

PtyOptions silent(PtyOptions::Env env = {}) {
    PtyOptions options;
    options.answers = false;
    options.env = std::move(env);
    options.env.emplace_back(scenario_variable, "keys");
    return options;
}

std::string this_program() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

const std::string margin(20, ' ');

// As a terminal on a slow link: its answers to the first frame's requests come long
// after it, so a frame that comes sooner than that after the one before is followed by
// a status request. Ends with "keys:e" shown.
::testing::AssertionResult answer_late(PtySession& session) {
    if (!session.wait_for_text("keys:")) return ::testing::AssertionFailure() << "no first frame";
    std::this_thread::sleep_for(1500ms);
    session.send("e");
    if (!session.wait_for_text("keys:e")) return ::testing::AssertionFailure() << "no echo";
    // The secondary and primary attributes, as libvterm answers them.
    session.send("\x1b[>0;100;0c\x1b[?1;2c");
    if (!session.settle()) return ::testing::AssertionFailure() << "the answers were not read";
    return ::testing::AssertionSuccess();
}

// Types `key` and waits for its frame, which the terminal is asked about.
::testing::AssertionResult asked_after(PtySession& session, const std::string& key) {
    const std::size_t mark = session.output().size();
    session.send(key);
    if (!session.wait_for(
            [&] { return session.output().find(request, mark) != std::string::npos; }))
        return ::testing::AssertionFailure() << "no request after the frame of " << key;
    return ::testing::AssertionSuccess();
}

TEST(TerminalPacing, TheNextFrameWaitsForTheAnswerThenShowsTheLatest) {
    PtySession session(this_program(), silent());
    ASSERT_TRUE(answer_late(session)) << session.screen_text();
    ASSERT_TRUE(asked_after(session, "f")) << session.screen_text();
    ASSERT_TRUE(session.settle());
    const std::size_t asked = session.output().size();
    // Taken while the answer is outstanding: nothing is drawn.
    session.send("gh");
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.output().size(), asked) << "a frame went before the answer";
    EXPECT_EQ(session.row_text(1), margin + "keys:ef");
    // The answer brings the latest screen, and is no key.
    session.send(std::string(ready));
    ASSERT_TRUE(session.wait_for_text("keys:efgh")) << session.screen_text();
    EXPECT_TRUE(session.output().substr(asked).starts_with("gh"));
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.term().cursor_column(), 30) << "something after the keys";
}

TEST(TerminalPacing, AnAnswerOutstandingReachesNoDialogue) {
    TempDir dir;
    PtySession session(
        this_program(),
        silent(
            {{"TERMINAL_PACING_LINE",
              "cd '" + dir.str() + "'; echo ready; IFS= read -r line; printf %s \"$line\" >got"}}));
    ASSERT_TRUE(answer_late(session)) << session.screen_text();
    ASSERT_TRUE(asked_after(session, "f")) << session.screen_text();
    // The answer comes behind the key that starts the dialogue: awaited before it starts.
    session.send("!" + std::string(ready));
    ASSERT_TRUE(session.wait_for_text("ready")) << session.screen_text();
    session.send("ok\r");
    ASSERT_TRUE(session.wait_for([&] { return dir.exists("got"); }));
    EXPECT_EQ(dir.read("got"), "ok");
}

TEST(TerminalPacing, AnAnswerOutstandingIsTakenBeforeTheExit) {
    PtySession session(this_program(), silent());
    ASSERT_TRUE(answer_late(session)) << session.screen_text();
    ASSERT_TRUE(asked_after(session, "f")) << session.screen_text();
    session.send("q" + std::string(ready));
    EXPECT_EQ(session.wait_exit(), exited_with(0));
    EXPECT_EQ(session.unread_input(), 0u) << "the answer is left for the shell";
}

}  // namespace
