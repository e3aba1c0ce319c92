// The disk-command program ended from outside, in a pseudo-terminal: each exit signal
// at each place a user can be (the menu, a text field, the 80-column listing, frames
// backed up unread), and the terminal closed under it (also while the format command
// runs as its child). Whatever the place, the terminal must be given back exactly as it
// was found, and nothing may be left running or spinning.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "disk_menu.hpp"
#include "processes.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;

const std::string vorminex = TARNWICK_BIN_DIR "/vorminex";

// Drive C: with a few files to list, and B: mapped to a directory that is no diskette,
// so the format command runs there and waits for Enter.
struct Drives {
    TempDir c;
    TempDir b;
    Drives() {
        c.write("REPORT.WKS", "1,2,3\n");
        c.write("budget.wks", "4,5,6\n");
        c.mkdir("DATA");
        // Enough names to fill most of an 80-column listing, so each one drawn is large.
        for (int i = 0; i < 200; ++i)
            c.write("f" + std::to_string(1000 + i), "");
        b.write("letter.txt", "dear\n");
    }
    PtyOptions options() const {
        PtyOptions o;
        o.columns = 80;
        o.rows = 25;
        o.cwd = c.str();
        o.env = {{"TARNWICK_DRIVE_B", b.str()}};
        return o;
    }
};

// The places a signal or a hang-up meets the program. Each brings a fresh session there
// and returns false (with the screen in the failure) when it does not get there.
struct Place {
    const char* name;
    std::function<bool(PtySession&)> reach;
};

bool in_field(PtySession& s) {
    if (!at_menu(s)) return false;
    s.send("e");
    if (!s.wait_for_text("File name:")) return false;
    s.send("REP");  // a field holding text, the cursor shown after it
    return s.wait_for_text("File name: REP") && s.settle();
}

bool on_listing(PtySession& s) {
    if (!at_menu(s)) return false;
    s.send("d");
    if (!s.wait_for_text("Drive/Path to use")) return false;
    s.send("\r");
    if (!s.wait_for_text("Search mask")) return false;
    s.send("\r");
    if (!s.wait_for_text("Is disk drive ready")) return false;
    s.send("y");
    return s.wait_for_text("Press any key to continue") && s.term().contains("REPORT.WKS") &&
           s.settle();
}

// The system call `pid` is blocked in and its second argument, or -1 while it runs.
struct Blocked {
    long call = -1;
    long second = -1;
};
Blocked blocked_in(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    Blocked b;
    std::string first, second;
    if (in >> b.call >> first >> second) b.second = std::stol(second, nullptr, 16);
    return b;
}

bool is_poll(long call) {
    return call == SYS_poll || call == SYS_ppoll;
}

// Waiting to write: its output backed up in a terminal that does not read it. A write
// that cannot go on waits in a poll of the terminal alone.
bool blocked_writing(pid_t pid) {
    const Blocked b = blocked_in(pid);
    return b.call == SYS_write || (is_poll(b.call) && b.second == 1);
}

// Waiting for a key: everything typed so far taken, and its frame written. It polls the
// terminal together with its wake-up pipe.
bool waiting_for_keys(pid_t pid) {
    const Blocked b = blocked_in(pid);
    return b.call == SYS_read || (is_poll(b.call) && b.second >= 2);
}

// How often the program has gone to sleep so far: keys sent while it sleeps are taken
// once it has woken for them and gone to sleep again.
unsigned long long sleeps(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("voluntary_ctxt_switches:"))
            return std::stoull(line.substr(line.find(':') + 1));
    return 0;
}

// Listings of a full screen and the menu in turn, each drawn (the keys of each are sent
// once the program has read the last ones and waits for keys again, so it never skips a
// frame for keys already there), and none of it read, until the program is held up in
// the middle of a frame.
bool frames_unread(PtySession& s) {
    if (!at_menu(s)) return false;
    const auto start = std::chrono::steady_clock::now();
    unsigned long long slept = 0;
    auto send = [&](const std::string& keys) {
        slept = sleeps(s.pid());
        s.send(keys);
    };
    auto caught_up = [&] {
        // The margin is for a sanitized build on a loaded machine; a second as a rule.
        while (std::chrono::steady_clock::now() - start < 30s) {
            if (blocked_writing(s.pid())) return false;
            // Keys just sent may not have reached the terminal's queue yet: a wait seen
            // before the program has woken for them is the wait before them.
            if (sleeps(s.pid()) > slept && s.unread_input() == 0 && waiting_for_keys(s.pid()))
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    };
    while (caught_up()) {
        send("d\r\ry");
        if (!caught_up()) break;
        send(" ");
    }
    return blocked_writing(s.pid());
}

// The format command's dialogue on B:, run through the shell as a child of the program,
// on a terminal of its own.
bool format_running(PtySession& s) {
    if (!at_menu(s)) return false;
    s.send("f");
    if (!s.wait_for_text("Drive letter")) return false;
    s.send("b");
    if (!s.wait_for_text("Is disk drive ready")) return false;
    s.send("y");
    return s.wait_for_text("press ENTER when ready") && s.settle();
}

const Place places[] = {
    {"menu", at_menu},
    {"text field", in_field},
    {"80-column listing", on_listing},
    {"frames unread", frames_unread},
};

void expect_terminal_as_found(const PtySession& s) {
    EXPECT_TRUE(same_modes(s.termios_before(), s.termios_now())) << "terminal modes";
    EXPECT_FALSE(s.term().alt_screen()) << "still on the alternate screen";
    EXPECT_TRUE(s.term().cursor_visible()) << "cursor left hidden";
}

// ---- Exit signals ----

TEST(SignalsEndToEnd, ExitSignalsEverywhereEndWith128PlusN) {
    for (const Place& place : places) {
        for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
            SCOPED_TRACE(std::string(place.name) + ", " + ::strsignal(signal));
            Drives drives;
            PtySession session(vorminex, drives.options());
            ASSERT_TRUE(place.reach(session)) << session.screen_text();
            ASSERT_TRUE(session.running());
            session.send_signal(signal);
            EXPECT_EQ(session.wait_exit(10s), exited_with(128 + signal));
            expect_terminal_as_found(session);
        }
    }
}

TEST(SignalsEndToEnd, CtrlSFloodThenSigtermEndsIt) {
    // Ctrl+S held down in the format dialogue, an Enter among the flood: the dialogue's
    // output stops, with the stand-in's answer to the Enter waiting to be written.
    Drives drives;
    PtySession session(vorminex, drives.options());
    ASSERT_TRUE(format_running(session)) << session.screen_text();
    const std::string held(20000, '\x13');
    session.send(held + "\r" + held);
    ASSERT_TRUE(session.settle()) << "the keys were read";
    ASSERT_TRUE(session.running());
    const auto sent = std::chrono::steady_clock::now();
    session.send_signal(SIGTERM);
    // Within a second as a rule; the margin is for a loaded machine.
    EXPECT_EQ(session.wait_exit(3s), exited_with(128 + SIGTERM));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    RecordProperty("sigterm_after_flood_ms", static_cast<int>(took.count()));
    expect_terminal_as_found(session);
}

// ---- The terminal closed under the program ----

TEST(SignalsEndToEnd, HangUpEndsItAtOnceLeavingNoChild) {
    std::vector<Place> hang_up_places(std::begin(places), std::end(places));
    hang_up_places.push_back({"format command running", format_running});
    for (const Place& place : hang_up_places) {
        SCOPED_TRACE(place.name);
        Drives drives;
        PtySession session(vorminex, drives.options());
        ASSERT_TRUE(place.reach(session)) << session.screen_text();
        const pid_t pid = session.pid();
        const std::set<pid_t> children = descendants(pid);
        const auto before = proc_stat(pid);
        ASSERT_TRUE(before);
        session.close_master();
        // Ended (a zombie, not yet reaped by the harness) within a second as a rule; the
        // margin is for a loaded machine. Its processor time is read before the reaping.
        gone_within(pid, 3s);
        const auto after = proc_stat(pid);
        ASSERT_TRUE(after && after->state == 'Z') << "still running after the hang-up";
        const long ticks = after->cpu_ticks - before->cpu_ticks;
        EXPECT_LT(ticks, ::sysconf(_SC_CLK_TCK) / 4) << "processor time spent ending: " << ticks;
        EXPECT_EQ(session.wait_exit(1s), exited_with(128 + SIGHUP));
        for (pid_t child : children)
            EXPECT_TRUE(gone_within(child, 3s)) << "child " << child << " outlived the hang-up";
    }
}

// ---- A signal to the program while its child runs ----

TEST(SignalsEndToEnd, ExitSignalMidDialogueEndsTheDialogueToo) {
    // Started from a script that goes on after it, as a menu entry or a wrapper would:
    // the terminal's session outlives the program, so nothing hangs a dialogue up for
    // it. B: is a marked diskette: a dialogue left running, or one that read the real
    // terminal, would take the line typed for the script and empty it. SIGKILL gives
    // the program no chance to do anything: the dialogue dies of its own accord.
    for (int signal : {SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(::strsignal(signal));
        Drives drives;
        drives.b.write(".diskette", "");
        PtyOptions options = drives.options();
        options.args = {"-c", vorminex + "; read line; echo script read: $line; sleep 5"};
        PtySession session("/bin/sh", options);
        ASSERT_TRUE(format_running(session)) << session.screen_text();
        const std::set<pid_t> below = descendants(session.pid());
        const auto program = running(below, vorminex);
        ASSERT_TRUE(program);
        ::kill(*program, signal);  // to the program alone, not to its group
        ASSERT_TRUE(gone_within(*program, 5s));
        if (signal != SIGKILL) {
            EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
        }
        // Typed at once, while the dialogue may still be dying. An LF ends the line in
        // the raw modes a killed program leaves behind too.
        session.send("\n");
        EXPECT_TRUE(session.wait_for_text("script read:")) << "the line went to the script";
        for (pid_t pid : below)
            EXPECT_TRUE(gone_within(pid, 3s)) << "the format dialogue outlived the program";
        EXPECT_EQ(drives.b.read("letter.txt"), "dear\n");
        EXPECT_TRUE(drives.b.exists(".diskette"));
    }
}

}  // namespace
