// A flood of random bytes typed into the disk-command program in a pseudo-terminal, through
// every screen, the format dialogue included: Ctrl+S and Ctrl+Q are in it; only Ctrl+C,
// Ctrl+\ and Ctrl+Z (which end or stop a program by design) are left out. Whatever the
// bytes, the program keeps reading, finds its way back to the menu, and SIGTERM ends it
// with the terminal given back. TARNWICK_FLOOD_BYTES sets the size (10485760 for the
// full 10 MB; the default keeps a CI run short), TARNWICK_FLOOD_SEED the seed.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "disk_menu.hpp"
#include "processes.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

const std::string vorminex = TARNWICK_BIN_DIR "/vorminex";

std::size_t flood_bytes() {
    if (const char* given = std::getenv("TARNWICK_FLOOD_BYTES")) return std::stoull(given);
    return 1024 * 1024;
}

std::uint64_t flood_seed() {
    if (const char* given = std::getenv("TARNWICK_FLOOD_SEED")) return std::stoull(given);
    return 20240315;
}

TEST(FloodEndToEnd, RandomBytesNeverWedgeIt) {
    const std::uint64_t seed = flood_seed();
    const std::size_t total = flood_bytes();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(total) + " bytes");
    // No systems menu, so quit comes back with its error; A: is a diskette the dialogue
    // may format, B: a directory it refuses.
    TempDir c;
    TempDir a;
    TempDir b;
    c.write("REPORT.WKS", "1,2,3\n");
    a.write(".diskette", "");
    b.write("LETTER.TXT", "dear\n");
    PtyOptions options;
    options.cwd = c.str();
    options.env = {{"TARNWICK_DRIVE_A", a.str()}, {"TARNWICK_DRIVE_B", b.str()}};
    PtySession session(vorminex, options);
    ASSERT_TRUE(session.wait_for([&] { return menu_shown(session); })) << session.screen_text();

    std::mt19937_64 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t sent = 0; sent < total;) {
        std::string chunk;
        while (chunk.size() < 4096 && sent + chunk.size() < total) {
            const char k = static_cast<char>(byte(random));
            if (k != '\x03' && k != '\x1c' && k != '\x1a') chunk += k;
        }
        session.send(chunk);
        sent += chunk.size();
        ASSERT_TRUE(session.running()) << "ended after " << sent << " bytes\n"
                                       << session.screen_text();
    }
    ASSERT_TRUE(session.settle(100ms, 60s)) << "stopped reading\n" << session.screen_text();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // The dialogues come and go too fast to be seen one by one: the page faults of the
    // children the program has waited for show that there were some.
    const long child_faults = proc_stat(session.pid())->child_faults;
    RecordProperty("flood_ms", static_cast<int>(took.count()));
    RecordProperty("child_faults", static_cast<int>(child_faults));
    std::printf("%zu bytes in %lld ms; the dialogues' page faults: %ld\n", total,
                static_cast<long long>(took.count()), child_faults);
    EXPECT_GT(child_faults, 0) << "the flood never reached the format dialogue";

    // Back to the menu from wherever the bytes left it: "x" is taken by a pending Ctrl+V,
    // Enter ends a dialogue's line, Escape leaves a field or a question, "n" answers one,
    // "k" a "press a key".
    for (const char* key :
         {"x", "\r", "n", "\r", "\x1b", "n", "\x1b", "k", "\x1b", "n", "\x1b", "k", "\x1b"}) {
        session.send(key);
        ASSERT_TRUE(session.settle(60ms, 20s)) << session.screen_text();
    }
    EXPECT_TRUE(session.wait_for([&] { return menu_shown(session); })) << session.screen_text();

    session.send_signal(SIGTERM);
    // Within a second as a rule; the margin is for a loaded machine.
    EXPECT_EQ(session.wait_exit(3s), exited_with(128 + SIGTERM));
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
    EXPECT_FALSE(session.term().alt_screen());
}

}  // namespace
