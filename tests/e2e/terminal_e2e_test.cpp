// The terminal backend as a user meets it, in pseudo-terminals read through libvterm:
// the built disk-command program's menu (placement, glyphs, colours), keys, the ways it
// ends and what it leaves behind, refusals, a window too small, and a closed terminal.
// The shell and the hand-over are played by this test binary itself, started again in
// a pseudo-terminal with a scenario named in its environment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk/disk_error.hpp"
#include "disk/host_errors.hpp"
#include "disk_menu.hpp"
#include "pty_session.hpp"
#include "services/terminal_backend.hpp"
#include "temp_dir.hpp"
#include "text/screen.hpp"
#include "text/screen_text.hpp"

namespace {

using namespace testing_support;

const std::string vorminex = TARNWICK_BIN_DIR "/vorminex";
constexpr const char* scenario_variable = "TERMINAL_E2E_SCENARIO";

// ---- Scenarios: this binary as a small program on the terminal backend ----

// "shell": shows a line, runs $TERMINAL_E2E_LINE through run_shell, shows another line,
// and ends on "q". "exec": shows a line, beeps on "b", hands over to $TERMINAL_E2E_EXEC
// on "x" or Escape, and shows the error number when that fails. Both crash on "A" (abort) and
// "S" (a segmentation fault signal).
int play(const std::string& scenario) {
    std::string why;
    auto terminal = console::TerminalBackend::open(why);
    if (!terminal) {
        std::fprintf(stderr, "scenario: %s\n", why.c_str());
        return 2;
    }
    console::Screen screen;
    screen.set_width(40);
    screen.set_colour(7, 1, 1);
    screen.clear();
    screen.print("before");
    if (scenario == "shell") {
        terminal->display().present(screen);
        terminal->run_shell(screen, std::getenv("TERMINAL_E2E_LINE"));
        screen.locate(3, 1);
        screen.print("after the shell");
    }
    for (;;) {
        const console::Key key = terminal->display().read_key(screen, true);
        if (key == "q") return 0;
        if (key == "b") terminal->display().beep();
        if (key == "A" || key == "S") {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            if (key == "A") std::abort();
            ::raise(SIGSEGV);
        }
        if ((key == "x" || key == "\x1b") && scenario == "exec") {
            try {
                terminal->exec_program(screen, std::getenv("TERMINAL_E2E_EXEC"));
            } catch (const console::DiskError& error) {
                screen.locate(5, 1);
                screen.print("exec failed " + std::to_string(error.number()));
            }
        }
    }
}

// Runs before the tests: a scenario run never reaches them.
[[maybe_unused]] const bool scenario_played = [] {
    if (const char* scenario = std::getenv(scenario_variable)) std::exit(play(scenario));
    return false;
}();

std::string this_program() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

PtySession scenario(const std::string& name, PtyOptions::Env env = {}) {
    PtyOptions options;
    options.env = std::move(env);
    options.env.emplace_back(scenario_variable, name);
    return PtySession(this_program(), options);
}

// ---- Helpers ----

PtyOptions sized(int columns, int rows) {
    PtyOptions options;
    options.columns = columns;
    options.rows = rows;
    return options;
}

bool raw_mode(const termios& t) {
    return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_lflag & ISIG);
}

// The terminal as found: modes, main screen, cursor shown.
void expect_given_back(const PtySession& session) {
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
    EXPECT_FALSE(session.term().alt_screen());
    EXPECT_TRUE(session.term().cursor_visible());
}

// ---- The menu ----

TEST(TerminalEndToEnd, MenuIsCentredWithItsGlyphsAndColours) {
    for (int columns : {80, 40}) {
        SCOPED_TRACE(columns);
        PtySession session(vorminex, sized(columns, 25));
        ASSERT_TRUE(session.wait_for([&] { return menu_shown(session); })) << session.screen_text();
        const std::string margin(static_cast<std::size_t>((columns - 40) / 2), ' ');
        std::string bar;
        for (int i = 0; i < 36; ++i)
            bar += "═";
        EXPECT_EQ(session.row_text(1), margin + " ╔" + bar + "╗");
        EXPECT_EQ(session.row_text(2), margin + " ║" + std::string(36, ' ') + "║");
        EXPECT_EQ(session.row_text(3), margin + " ║      The Tarnwick Spreadsheet      ║");
        EXPECT_EQ(session.row_text(5), margin + " ╚" + bar + "╝");
        EXPECT_EQ(session.row_text(7), margin + std::string(7, ' ') + "Disk Command Menu");
        const std::vector<std::pair<int, std::string>> items = {
            {10, "F  - Format a disk"},
            {12, "E  - Erase a file"},
            {14, "R  - Rename a file"},
            {16, "D  - Directory"},
            {18, "Q  - Quit - Load systems menu"}};
        for (const auto& [row, text] : items)
            EXPECT_EQ(session.row_text(row), margin + std::string(7, ' ') + text);

        const int left = (columns - 40) / 2;
        for (int column = 2; column <= 39; ++column) {
            EXPECT_EQ(session.cell(1, left + column).fg, 14) << column;  // yellow frame
            EXPECT_EQ(session.cell(1, left + column).bg, 0) << column;
        }
        EXPECT_EQ(session.cell(7, left + 8).fg, 7);
        EXPECT_EQ(session.cell(10, left + 8).fg, 7);
        EXPECT_EQ(session.cell(25, 1).bg, 0) << "blank cells name black, not the default";
        EXPECT_TRUE(session.term().alt_screen());
        EXPECT_FALSE(session.term().cursor_visible());
        if (columns == 80) {
            RecordProperty("first_menu_frame_bytes", static_cast<int>(session.bytes_received()));
            EXPECT_LE(session.bytes_received(), 650u);
        }
    }
}

TEST(TerminalEndToEnd, GlyphsAndColoursFollowLocaleAndTerm) {
    struct Case {
        const char* name;
        PtyOptions::Env env;
        const char* top_row;  // from the frame's first column
        int frame_fg;
        bool bold;
    };
    const std::vector<Case> cases = {
        {"ASCII outside UTF-8",
         {{"LANG", "C"}},
         "+====================================+",
         14,
         false},
        {"LC_ALL decides first",
         {{"LC_ALL", "POSIX"}},
         "+====================================+",
         14,
         false},
        {"8 colours on the linux console",
         {{"TERM", "linux"}},
         "╔════════════════════════════════════╗",
         6,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions options;
        options.env = c.env;
        PtySession session(vorminex, options);
        ASSERT_TRUE(session.wait_for([&] { return menu_shown(session); })) << session.screen_text();
        EXPECT_EQ(session.row_text(1), std::string(21, ' ') + c.top_row);
        EXPECT_EQ(session.row_text(2), std::string(21, ' ') + (c.top_row[0] == '+' ? "|" : "║") +
                                           std::string(36, ' ') +
                                           (c.top_row[0] == '+' ? "|" : "║"));
        EXPECT_EQ(session.cell(1, 30).fg, c.frame_fg);
        EXPECT_EQ(session.cell(1, 30).bold, c.bold);
    }
}

TEST(TerminalEndToEnd, KeysThatAreNoCommandChangeNothing) {
    PtySession session(vorminex);
    ASSERT_TRUE(session.wait_for([&] { return menu_shown(session); }));
    ASSERT_TRUE(session.settle());
    const std::string before = session.screen_text();
    session.reset_byte_count();
    for (const char* key : {"\r", "\x1b", "5", "0", "\x1bOP", "\x1b[A", "\x1b[1;5B", "\t", "\x7f"})
        session.send(key);
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.screen_text(), before);
    EXPECT_EQ(session.bytes_received(), 0u) << "no frame for keys that change nothing";
    EXPECT_TRUE(session.running());
}

// Keys of PC keyboards sent in forms the decoder knows no name for are keys all the
// same: format's drive prompt, which wants a letter, beeps at each and waits on.
TEST(TerminalEndToEnd, KeysOfNoKnownNameBeepAtTheDrivePrompt) {
    PtySession session(vorminex);
    ASSERT_TRUE(at_menu(session));
    session.send("f");
    ASSERT_TRUE(session.wait_for_text("Drive letter <ENTER = A>:"));
    const char* keys[] = {"\x1b[25~", "\x1b[34~", "\x1b[E", "\x1b[G",
                          "\x1b[11^", "\x1b[a",   "\x1bOa"};
    // One at a time: keys typed ahead are all taken before the next frame, one bell.
    int bells = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key + 1);
        session.send(key);
        EXPECT_TRUE(session.wait_for([&] { return session.term().bells() == bells + 1; }));
        bells = session.term().bells();
    }
    ASSERT_TRUE(session.settle());
    EXPECT_TRUE(session.term().contains("Drive letter <ENTER = A>:"));
}

TEST(TerminalEndToEnd, RedrawsCentredWhenTheWindowChanges) {
    PtySession session(vorminex);
    ASSERT_TRUE(session.wait_for([&] { return menu_shown(session); }));
    session.resize(100, 31);
    // Left margin 30, top margin 3.
    EXPECT_TRUE(session.wait_for([&] {
        return session.row_text(4) ==
               std::string(30, ' ') + " ╔════════════════════════════════════╗";
    })) << session.screen_text();
    EXPECT_EQ(session.cell(1, 1).bg, 0);
}

// ---- The ways out ----

TEST(TerminalEndToEnd, CtrlCEndsWith130AndGivesTheTerminalBack) {
    for (auto [columns, rows] : {std::pair{80, 25}, std::pair{30, 20}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        PtySession session(vorminex, sized(columns, rows));
        ASSERT_TRUE(session.wait_for_text(columns >= 40 ? "Disk Command Menu" : "40x20 needed"))
            << session.screen_text();
        EXPECT_TRUE(raw_mode(session.termios_now()));
        session.send("\x03");
        EXPECT_EQ(session.wait_exit(), exited_with(130));
        expect_given_back(session);
    }
}

// The disk-command program as a job of a shell with job control, as at a prompt. After
// the job's stop the shell says "stopped-here" and runs `after_stop` (a `read line` waits
// for an Enter), then says "ended=" and the last status.
PtySession shell_job(const std::string& after_stop) {
    PtyOptions options;
    options.args = {
        "-c", "set -m; '" + vorminex + "'; echo stopped-here; " + after_stop + "; echo ended=$?"};
    return PtySession("/bin/bash", options);
}

// Waits for the menu, then stops the job with Ctrl+Z.
void stop_at_the_menu(PtySession& session) {
    ASSERT_TRUE(session.wait_for([&] { return menu_shown(session); })) << session.screen_text();
    session.send("\x1a");
    ASSERT_TRUE(session.wait_for_text("stopped-here")) << session.screen_text();
}

TEST(TerminalEndToEnd, CtrlZGivesTheTerminalBackFgTakesIt) {
    PtySession session = shell_job("read line; fg");
    ASSERT_NO_FATAL_FAILURE(stop_at_the_menu(session));
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
    EXPECT_FALSE(session.term().alt_screen());
    EXPECT_TRUE(session.term().cursor_visible());
    session.send("\r");  // the shell's `read`, in the modes given back
    EXPECT_TRUE(session.wait_for([&] { return menu_shown(session); })) << "fg repaints";
    EXPECT_TRUE(session.term().alt_screen());
    EXPECT_TRUE(raw_mode(session.termios_now()));
    session.send("\x03");
    ASSERT_TRUE(session.wait_for_text("ended=130")) << session.screen_text();
    EXPECT_EQ(session.wait_exit(), exited_with(0));
    expect_given_back(session);
}

TEST(TerminalEndToEnd, BgThenFgTakesTheTerminal) {
    // `bg` continues the job in the background; the `fg` after it sends no continue to a
    // job that runs, so the program must have stopped itself to be woken by it.
    PtySession session = shell_job("read line; bg; read line; fg");
    ASSERT_NO_FATAL_FAILURE(stop_at_the_menu(session));
    session.send("\r");
    ASSERT_TRUE(session.settle());
    EXPECT_FALSE(session.term().alt_screen()) << "taken from the background";
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
    session.send("\r");
    EXPECT_TRUE(session.wait_for([&] { return menu_shown(session); })) << session.screen_text();
    EXPECT_TRUE(raw_mode(session.termios_now()));
    session.send("\x03");
    ASSERT_TRUE(session.wait_for_text("ended=130")) << session.screen_text();
    EXPECT_EQ(session.wait_exit(), exited_with(0));
}

TEST(TerminalEndToEnd, ResizedWhileStoppedFgDrawsAtTheNewSize) {
    // The window's change went to the shell, which had the terminal then.
    PtySession session = shell_job("read line; fg");
    ASSERT_NO_FATAL_FAILURE(stop_at_the_menu(session));
    session.resize(100, 31);
    session.send("\r");
    // Left margin 30, top margin 3.
    EXPECT_TRUE(session.wait_for([&] {
        return session.row_text(4) ==
               std::string(30, ' ') + " ╔════════════════════════════════════╗";
    })) << session.screen_text();
    session.send("\x03");
    ASSERT_TRUE(session.wait_for_text("ended=130")) << session.screen_text();
}

TEST(TerminalEndToEnd, FgRestartsOutputSuspendedWhileStopped) {
    PtySession session = shell_job("read line; fg >/dev/null");
    ASSERT_NO_FATAL_FAILURE(stop_at_the_menu(session));
    // Stopped while it was the shell's (a Ctrl+S there, or a program's tcflow): every
    // frame would wait for a start nobody knows to give.
    session.suspend_output();
    session.send("\r");
    EXPECT_TRUE(session.wait_for([&] { return menu_shown(session); })) << session.screen_text();
    session.send("\x03");
    ASSERT_TRUE(session.wait_for_text("ended=130")) << session.screen_text();
    EXPECT_EQ(session.wait_exit(), exited_with(0));
}

TEST(TerminalEndToEnd, StopAndContinueGiveBackAndTakeAgain) {
    PtySession session(vorminex);
    ASSERT_TRUE(session.wait_for([&] { return menu_shown(session); }));
    ASSERT_TRUE(session.settle());
    // A stop from outside, then a continue: the screen is painted again in full.
    const std::size_t before = session.output().size();
    session.send_signal(SIGSTOP);
    session.send_signal(SIGCONT);
    EXPECT_TRUE(session.wait_for([&] {
        return session.output().find("Quit - Load systems menu", before) != std::string::npos;
    }));
    EXPECT_TRUE(session.settle());
    EXPECT_TRUE(menu_shown(session));
    EXPECT_TRUE(raw_mode(session.termios_now()));
    // Ctrl+Z: this job is an orphaned process group, where the kernel drops the stop, so
    // the program gives the terminal back and takes it again at once.
    session.send("\x1a");
    ASSERT_TRUE(session.settle());
    EXPECT_TRUE(session.running());
    EXPECT_TRUE(session.term().alt_screen());
    EXPECT_TRUE(menu_shown(session));
    EXPECT_TRUE(raw_mode(session.termios_now()));
}

TEST(TerminalEndToEnd, CrashGivesTheTerminalBackAndDies) {
    for (auto [key, signal] : {std::pair{"A", SIGABRT}, std::pair{"S", SIGSEGV}}) {
        SCOPED_TRACE(strsignal(signal));
        PtySession session = scenario("exec");
        ASSERT_TRUE(session.wait_for_text("before"));
        session.send(key);
        EXPECT_EQ(session.wait_exit(), killed_by(signal));
        expect_given_back(session);
    }
}

// ---- Refusals ----

TEST(TerminalEndToEnd, RefusesWithoutAUsableTerminal) {
    struct Case {
        const char* name;
        std::optional<std::string> term;
        const char* says;
    };
    for (const Case& c :
         {Case{"TERM=dumb", "dumb", "dumb"}, Case{"TERM unset", std::nullopt, "TERM"}}) {
        SCOPED_TRACE(c.name);
        PtyOptions options;
        options.env = {{"TERM", c.term}};
        PtySession session(vorminex, options);
        EXPECT_EQ(session.wait_exit(), exited_with(2));
        EXPECT_TRUE(session.term().contains(c.says)) << session.screen_text();
        EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
        EXPECT_FALSE(session.term().alt_screen());
    }
    const PlainRun plain = run_without_terminal(vorminex);
    EXPECT_EQ(plain.status, exited_with(2));
    EXPECT_NE(plain.output.find("terminal"), std::string::npos) << plain.output;
}

// ---- A window too small ----

TEST(TerminalEndToEnd, TooSmallShowsANoticeAndKeepsKeys) {
    PtySession session(vorminex, sized(38, 24));
    // The size the menu's 20 rows need, first on one row.
    ASSERT_TRUE(session.wait_for_text("40x20 needed (now 38x24)")) << session.screen_text();
    EXPECT_EQ(session.row_text(2), "");
    EXPECT_FALSE(session.term().contains("Disk Command Menu"));
    // "d" is the directory command: typed now, it waits until the menu can be seen.
    session.send("d");
    ASSERT_TRUE(session.quiet());
    EXPECT_EQ(session.unread_input(), 1u) << "the key stays with the terminal";
    EXPECT_TRUE(session.term().contains("40x20 needed"));
    session.resize(40, 19);
    EXPECT_TRUE(session.wait_for_text("(now 40x19)")) << "the menu's 20 rows do not fit";
    // 20 rows hold the menu: the key is taken, and the directory screen wants 80 columns.
    session.resize(40, 20);
    EXPECT_TRUE(session.wait_for_text("80x3 needed (now 40x20)")) << session.screen_text();
    session.resize(80, 20);
    EXPECT_TRUE(session.wait_for_text("Disk Directory")) << session.screen_text();
}

// ---- The shell ----

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text + " ") {
        if (c != ' ' && c != '\n' && c != ';') {
            word += c;
        } else if (!word.empty()) {
            out.push_back(word);
            word.clear();
        }
    }
    return out;
}

bool has_word(const std::vector<std::string>& all, const std::string& word) {
    return std::find(all.begin(), all.end(), word) != all.end();
}

TEST(TerminalEndToEnd, ShellOwnTerminalCtrlCReachesItAlone) {
    TempDir dir;
    PtySession session = scenario(
        "shell", {{"TERMINAL_E2E_LINE", "cd '" + dir.str() +
                                            "'; printf %s \"$PATH\" >path; stty -a >modes; "
                                            "echo shell-ready; printf '%050d\\n' 0; sleep 30; "
                                            "echo late"}});
    ASSERT_TRUE(session.wait_for_text("shell-ready")) << session.screen_text();
    // From the screen's cursor on, wrapped at its 40 columns inside the margin of 20.
    const std::string margin(20, ' ');
    EXPECT_TRUE(session.wait_for([&] {
        return session.row_text(3) == margin + std::string(10, '0');
    })) << session.screen_text();
    EXPECT_EQ(session.row_text(1), margin + "beforeshell-ready");
    EXPECT_EQ(session.row_text(2), margin + std::string(40, '0'));
    EXPECT_TRUE(raw_mode(session.termios_now())) << "the real terminal stays the program's";
    EXPECT_TRUE(session.term().alt_screen());
    EXPECT_TRUE(session.term().cursor_visible());
    // The child's terminal: the screen's size, in the modes the program found, but that
    // it does not echo.
    const auto modes = words(dir.read("modes"));
    EXPECT_TRUE(has_word(modes, "rows") && has_word(modes, "25")) << dir.read("modes");
    EXPECT_TRUE(has_word(modes, "columns") && has_word(modes, "40")) << dir.read("modes");
    for (const char* flag : {"icanon", "-echo", "isig", "icrnl"})
        EXPECT_TRUE(has_word(modes, flag)) << flag << " in " << dir.read("modes");
    const std::string dir_of_program = std::filesystem::path(this_program()).parent_path().string();
    EXPECT_TRUE(dir.read("path").starts_with(dir_of_program + ":")) << dir.read("path");

    // A continue signal meanwhile changes nothing.
    session.send_signal(SIGCONT);
    ASSERT_TRUE(session.settle());
    EXPECT_TRUE(raw_mode(session.termios_now()));

    session.send("\x03");  // ends sleep and the shell, not the program
    ASSERT_TRUE(session.wait_for_text("after the shell")) << session.screen_text();
    EXPECT_TRUE(session.term().contains("beforeshell-ready")) << "the child's text stays";
    EXPECT_FALSE(session.term().contains("late"));
    EXPECT_TRUE(raw_mode(session.termios_now()));
    EXPECT_FALSE(session.term().cursor_visible());
    session.send("q");
    EXPECT_EQ(session.wait_exit(), exited_with(0));
    expect_given_back(session);
}

// ---- The hand-over ----

// Whether the kernel lets a program put input back into its terminal: newer kernels
// can forbid it to all but processes with CAP_SYS_ADMIN.
bool input_can_be_put_back() {
    std::ifstream legacy("/proc/sys/dev/tty/legacy_tiocsti");
    int allowed = 1;  // a kernel without the switch allows it
    legacy >> allowed;
    if (allowed != 0) return true;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("CapEff:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> 21 & 1) != 0;
    return false;
}

TEST(TerminalEndToEnd, HandOverGivesTheTerminalAndKeys) {
    // The keys after the one that hands over are typed ahead in the same burst: the
    // program handed over to reads them all, in order. After an Escape the next byte has
    // already been read, to tell the Escape from a sequence (and, for a letter or digit,
    // from Alt with it: so the keys typed ahead start with a sign).
    for (const char* hand_over_key : {"x", "\x1b"}) {
        SCOPED_TRACE(hand_over_key[0] == 'x' ? "x" : "Escape");
        if (hand_over_key[0] == '\x1b' && !input_can_be_put_back()) {
            std::printf("skipped after Escape: this kernel forbids putting input back\n");
            continue;
        }
        PtySession session = scenario("exec", {{"TERMINAL_E2E_EXEC", "/bin/cat"}});
        ASSERT_TRUE(session.wait_for_text("before"));
        session.send("b");
        EXPECT_TRUE(session.wait_for([&] { return session.term().bells() == 1; }));
        session.send(std::string(hand_over_key) + "-typed ahead\r");
        ASSERT_TRUE(session.wait_for_text("-typed ahead")) << session.screen_text();
        EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
        EXPECT_FALSE(session.term().alt_screen());
        EXPECT_TRUE(session.term().cursor_visible());
        session.send("\x04");
        EXPECT_EQ(session.wait_exit(), exited_with(0));
    }
}

TEST(TerminalEndToEnd, FailedHandOverTakesTheTerminalBack) {
    TempDir dir;
    const auto not_executable = dir.write("program", "#!/bin/sh\n");
    ::chmod(not_executable.c_str(), 0644);
    PtySession session = scenario("exec", {{"TERMINAL_E2E_EXEC", not_executable.string()}});
    ASSERT_TRUE(session.wait_for_text("before"));
    session.send("x");
    const std::string report =
        "exec failed " + std::to_string(console::disk_error_for_errno(EACCES));
    ASSERT_TRUE(session.wait_for_text(report)) << session.screen_text();
    EXPECT_TRUE(session.term().contains("before")) << "repainted after taking it back";
    EXPECT_TRUE(session.term().alt_screen());
    EXPECT_TRUE(raw_mode(session.termios_now()));
    session.send("q");
    EXPECT_EQ(session.wait_exit(), exited_with(0));
    expect_given_back(session);
}

}  // namespace
