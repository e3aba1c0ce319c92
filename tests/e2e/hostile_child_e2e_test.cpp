// The format dialogue against children that do what no stand-in should: write after they
// have ended, ask without reading (until their input is full, for Ctrl+C), ignore hang-ups
// from the background and from sessions of their own, fill more rows than the window has,
// or run in a window too small for them.
// Each child is a short shell script put where the program looks for `format`. Whatever it
// does, the program acts on a key within a second, stays under 16 MiB, and once it has
// ended nothing of the dialogue runs (found by a variable only the test's programs have).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "disk_menu.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

using namespace testing_support;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What a wedged program never does; long enough for a loaded machine, whose sanitized
// build may take a second over it beside a child flooding its terminal.
constexpr auto responsive = 5s;
// How long what a dialogue left may take to end: its grace, on a loaded machine.
constexpr auto ended_within = 5s;
constexpr long peak_kib_at_most = 16 * 1024;
// A sanitizer's shadow memory is no figure of the program's own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool memory_counts = false;
#else
constexpr bool memory_counts = true;
#endif

// The processes whose environment holds `mark`, but for the program `except`.
std::vector<pid_t> marked(const std::string& mark, pid_t except) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        const std::string env((std::istreambuf_iterator<char>(in)), {});
        const pid_t pid = std::stoi(name);
        if (pid != except && env.find(mark) != std::string::npos) found.push_back(pid);
    }
    return found;
}

// Zombies hold no environment, so a gone process is not found.
bool none_marked_within(const std::string& mark, pid_t except, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!marked(mark, except).empty()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// True when `pid` runs in a PID namespace below this test's (two numbers on NSpid).
bool in_own_pid_namespace(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("NSpid:"))
            return line.find_first_of(" \t", line.find_first_not_of(" \t", 6)) != std::string::npos;
    return false;
}

// The most memory the process has held, in KiB (VmHWM).
long peak_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

// The disk-command program copied beside a `format` that is `script`, with drive A an
// emulated diskette.
struct Hostile {
    TempDir root;
    TempDir a;
    std::string mark = "TARNWICK_HOSTILE_CHILD=" + std::to_string(::getpid()) + "-" +
                       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string program;

    explicit Hostile(const std::string& script) {
        a.write(".diskette", "");
        const fs::path bin = root.mkdir("bin");
        fs::copy_file(TARNWICK_BIN_DIR "/vorminex", bin / "vorminex");
        const fs::path format = root.write("bin/format", "#!/bin/sh\n" + script);
        ::chmod(format.c_str(), 0755);
        program = (bin / "vorminex").string();
    }
    PtyOptions options(int columns = 80, int rows = 25) const {
        PtyOptions o;
        o.columns = columns;
        o.rows = rows;
        o.cwd = root.mkdir("c").string();
        const auto equals = mark.find('=');
        o.env = {{"TARNWICK_DRIVE_A", a.str()}, {mark.substr(0, equals), mark.substr(equals + 1)}};
        return o;
    }
    // Processes of the dialogue running now.
    std::size_t running(const PtySession& session) const {
        return marked(mark, session.pid()).size();
    }
    bool none_within(const PtySession& session, std::chrono::milliseconds limit) const {
        return none_marked_within(mark, session.pid(), limit);
    }
};

// From the menu into a dialogue whose child says "working" and goes on.
bool dialogue_working(PtySession& session) {
    if (!at_menu(session)) return false;
    session.send("fay");
    return session.wait_for_text("working");
}

// At the menu, the key of the directory command shows its screen within a second.
bool acts_on_a_key(PtySession& session) {
    if (!session.wait_for([&] { return menu_shown(session); })) return false;
    session.send("d");
    return session.wait_for_text("Drive/Path to use", responsive);
}

void expect_lean_and_clean(PtySession& session, const Hostile& h) {
    const long peak = peak_kib(session.pid());
    EXPECT_GT(peak, 0);
    if (memory_counts) {
        EXPECT_LT(peak, peak_kib_at_most) << "peak memory in KiB";
    }
    session.send_signal(SIGTERM);
    EXPECT_TRUE(session.wait_exit(5s).has_value());
    EXPECT_TRUE(h.none_within(session, ended_within)) << "left running: " << h.running(session);
}

TEST(HostileChild, OutputAfterItsEnd) {
    // A scrolling region; a writer without end and a slow one that ignores hang-ups, each in
    // a session of its own; then the end.
    Hostile h(
        "printf '\\033[5;20r'\n"
        "setsid sh -c 'tr \"\\0\" \"\\n\" </dev/zero' &\n"
        "setsid sh -c 'trap \"\" HUP; while :; do echo more; sleep 0.01; done' &\n"
        ": >started\nexit 0\n");
    PtySession session(h.program, h.options());
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("fay");
    ASSERT_TRUE(session.wait_for([&] { return fs::exists(h.root.path() / "c/started"); }));
    EXPECT_TRUE(at_menu(session)) << session.screen_text();
    EXPECT_TRUE(h.none_within(session, ended_within)) << "the writers outlive the dialogue";
    EXPECT_TRUE(acts_on_a_key(session)) << session.screen_text();
    expect_lean_and_clean(session, h);
}

TEST(HostileChild, QuestionsItNeverReads) {
    // About 3 MB of answers to questions it never reads, then more questions without end.
    Hostile h(
        "q=''; i=0; while [ $i -lt 100 ]; do q=\"$q\\033[c\\033[6n\"; i=$((i+1)); done\n"
        "i=0; while [ $i -lt 2000 ]; do printf \"$q\"; i=$((i+1)); done\n"
        ": >asked; while :; do printf '\\033[c'; done\n");
    PtySession session(h.program, h.options());
    ASSERT_TRUE(at_menu(session));
    const long before = peak_kib(session.pid());
    session.send("fay");
    // Its output scrolls too fast to be read: it leaves a file instead.
    ASSERT_TRUE(session.wait_for([&] { return fs::exists(h.root.path() / "c/asked"); }, 60s));
    if (memory_counts) {
        EXPECT_LT(peak_kib(session.pid()) - before, 1024) << "the answers are held, in KiB";
    }
    session.send("typed while it asks");
    session.send("\x03");
    ASSERT_TRUE(session.wait_for_text("Press any key to continue", responsive))
        << session.screen_text();
    if (memory_counts) {
        EXPECT_LT(peak_kib(session.pid()), peak_kib_at_most);
    }
    session.send("k");
    EXPECT_TRUE(acts_on_a_key(session)) << session.screen_text();
    expect_lean_and_clean(session, h);
}

// A child that ignores hang-ups and termination, with one such process in the background
// and one in a session of its own, however the program ends.
struct Ending {
    const char* name;
    int signal;  // 0: the dialogue ends with its child, then the program with Ctrl+C
    friend void PrintTo(const Ending& e, std::ostream* out) { *out << e.name; }
};
class HostileEnding : public testing::TestWithParam<Ending> {};

TEST_P(HostileEnding, LeavesNothingRunning) {
    Hostile h(
        "trap '' HUP TERM\n"
        "(trap '' HUP TERM; while :; do sleep 1; done) &\n"
        "setsid sh -c 'trap \"\" HUP TERM; while :; do sleep 1; done' &\n"
        "echo ready; read answer\n");
    PtySession session(h.program, h.options());
    ASSERT_TRUE(at_menu(session));
    session.send("fay");
    ASSERT_TRUE(session.wait_for_text("ready")) << session.screen_text();
    ASSERT_TRUE(session.wait_for([&] { return h.running(session) >= 4; }));
    if (memory_counts) {
        EXPECT_LT(peak_kib(session.pid()), peak_kib_at_most);
    }
    // No handler sees SIGKILL: only the kernel can end the dialogue with the program, in a
    // namespace of its own, where it allows one.
    if (GetParam().signal == SIGKILL && !in_own_pid_namespace(marked(h.mark, session.pid())[0]))
        GTEST_SKIP() << "no PID namespace for the dialogue here";
    if (GetParam().signal == 0) {
        session.send("\r");
        EXPECT_TRUE(at_menu(session)) << session.screen_text();
        EXPECT_TRUE(h.none_within(session, ended_within)) << "left running: " << h.running(session);
        EXPECT_TRUE(acts_on_a_key(session)) << session.screen_text();
        session.send("\x03");
    } else {
        session.send_signal(GetParam().signal);
    }
    EXPECT_TRUE(session.wait_exit(5s).has_value());
    EXPECT_TRUE(h.none_within(session, ended_within)) << "left running: " << h.running(session);
}

INSTANTIATE_TEST_SUITE_P(Ways, HostileEnding,
                         testing::Values(Ending{"ChildEnds", 0}, Ending{"Sigterm", SIGTERM},
                                         Ending{"Sighup", SIGHUP}, Ending{"Sigkill", SIGKILL}),
                         [](const auto& ending) { return std::string(ending.param.name); });

TEST(HostileChild, LongDialogueAt80x24) {
    // More rows than the window, then a question at the bottom.
    Hostile h(
        "i=0; while [ $i -lt 30 ]; do echo line $i; i=$((i+1)); done\n"
        "printf 'last question? '; read answer; echo got $answer\n");
    PtySession session(h.program, h.options(80, 24));
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("fay");
    ASSERT_TRUE(session.wait_for_text("last question?", responsive)) << session.screen_text();
    EXPECT_FALSE(session.term().contains("needed (now")) << session.screen_text();
    EXPECT_TRUE(session.term().contains("line 29"));
    EXPECT_EQ(session.cell(session.term().cursor_row(), 1).text, "l") << "the cursor's row shows";
    session.send("yes\r");
    EXPECT_TRUE(at_menu(session)) << session.screen_text();
    EXPECT_TRUE(acts_on_a_key(session)) << session.screen_text();
    expect_lean_and_clean(session, h);
}

// The bytes waiting in the terminal input of the dialogue's process `name` (a program its
// environment marks), or -1 while there is no such process.
int waiting_input(const Hostile& h, const PtySession& session, const std::string& name) {
    for (const pid_t pid : marked(h.mark, session.pid())) {
        const std::string proc = "/proc/" + std::to_string(pid);
        std::ifstream in(proc + "/cmdline", std::ios::binary);
        std::string program;
        std::getline(in, program, '\0');
        if (fs::path(program).filename() != name) continue;
        const int fd =
            ::open((proc + "/fd/0").c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int bytes = -1;
        if (fd >= 0 && ::ioctl(fd, FIONREAD, &bytes) != 0) bytes = -1;
        if (fd >= 0) ::close(fd);
        return bytes;
    }
    return -1;
}

TEST(HostileChild, CtrlCReachesAChildWhoseInputIsFull) {
    // Its answers fill its terminal's input (4095 bytes) and some of what stands behind
    // it, where a Ctrl+C written to that terminal would wait for ever. Each read of its
    // questions is answered in full: the blanks after each keep one read's answers short.
    Hostile h(
        "stty -icanon -echo\n"
        "i=0; while [ $i -lt 1000 ]; do\n"
        "  printf '\\033[c                                     \\r'; i=$((i+1))\n"
        "done\n"
        "exec sleep 100\n");
    PtySession session(h.program, h.options());
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("fay");
    ASSERT_TRUE(session.wait_for([&] { return waiting_input(h, session, "sleep") >= 4095; }))
        << "its input never filled: " << waiting_input(h, session, "sleep");
    session.send("\x03");
    ASSERT_TRUE(session.wait_for_text("Press any key to continue", responsive))
        << session.screen_text();
    session.send("k");
    EXPECT_TRUE(acts_on_a_key(session)) << session.screen_text();
    expect_lean_and_clean(session, h);
}

// A key passed on to the child and not read yet is flushed by Ctrl+C, as its terminal
// would, unless the child keeps its input through an interrupt; its trap says what it
// finds. Typed before the Ctrl+C, the key never comes back to the menu, even where the
// child kept it and never read it (E would erase).
TEST(HostileChild, CtrlCFlushesTheKeysTypedBeforeIt) {
    const char* reads = "stty min 0 time 0; echo; echo \"kept [$(head -c 9)]\"; ";
    const struct {
        const char* what;
        const char* modes;
        bool reads;
        const char* finds;
    } cases[] = {
        {"flushed", "", true, "kept []"},
        {"kept", "noflsh", true, "kept [e]"},
        {"kept and never read", "noflsh", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hostile h(std::string("stty -icanon echo ") + c.modes + "\ntrap '" +
                  (c.reads ? reads : "") +
                  "exit 3' INT\n"
                  "echo working; while :; do sleep 1; done\n");
        PtySession session(h.program, h.options());
        ASSERT_TRUE(dialogue_working(session)) << session.screen_text();
        session.send("e");
        // In its input: its terminal echoes it.
        ASSERT_TRUE(session.wait_for([&] {
            return session.row_text(session.term().cursor_row()) == "e";
        })) << session.screen_text();
        session.send("\x03");
        ASSERT_TRUE(session.wait_for_text("Press any key to continue")) << session.screen_text();
        EXPECT_TRUE(session.term().contains(c.finds)) << session.screen_text();
        session.send("k");
        EXPECT_TRUE(acts_on_a_key(session)) << session.screen_text();
        expect_lean_and_clean(session, h);
    }
}

TEST(HostileChild, CtrlCAt60x20) {
    Hostile h("echo working; while :; do sleep 1; done\n");
    PtySession session(h.program, h.options(80, 25));
    ASSERT_TRUE(dialogue_working(session)) << session.screen_text();
    session.resize(60, 20);
    ASSERT_TRUE(session.wait_for_text("needed (now")) << session.screen_text();
    session.send("\x03");
    EXPECT_TRUE(h.none_within(session, ended_within)) << "Ctrl+C ends the dialogue";
    // The notice gives way as soon as the window is large enough.
    session.resize(80, 25);
    EXPECT_TRUE(session.wait_for_text("Press any key to continue", responsive))
        << session.screen_text();
    session.send("k");
    EXPECT_TRUE(acts_on_a_key(session)) << session.screen_text();
    expect_lean_and_clean(session, h);
}

}  // namespace
