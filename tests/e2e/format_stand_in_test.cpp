// The format stand-in, run as the built program with its dialogue on pipes and on a
// terminal: what it empties, what it must leave alone, when it must touch nothing at all,
// and what it shows of the keys it takes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "own_mounts.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::exited_with;
using testing_support::ExitStatus;
using testing_support::killed_by;
using testing_support::PtyOptions;
using testing_support::PtySession;

struct Dialogue {
    int status = -1;     // exit status, or -1 when the program did not exit
    std::string output;  // standard output and standard error together
};

// Runs `format <drive>` in `cwd` with drive B: at `b`, feeding it `input`, or reading
// `stdin_fd` instead when that is given. The input is in the pipe before the program
// starts: one that ends without reading it (a drive that is no drive) cannot leave this
// test writing into a pipe nobody reads, which would end it by SIGPIPE.
Dialogue run_format(const std::string& drive, const fs::path& cwd, const fs::path& b,
                    const std::string& input, int stdin_fd = -1) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe(out) != 0) return {};
    // A pipe holds far more than any dialogue's answers.
    if (input.size() > 4096 ||
        ::write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return {};
    ::close(in[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(stdin_fd >= 0 ? stdin_fd : in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]), ::close(out[1]);
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        const std::string drive_b = "TARNWICK_DRIVE_B=" + b.string();
        const std::string program = TARNWICK_BIN_DIR "/format";
        char* argv[] = {const_cast<char*>("format"), const_cast<char*>(drive.c_str()), nullptr};
        char* envp[] = {const_cast<char*>(drive_b.c_str()), nullptr};
        ::execve(program.c_str(), argv, envp);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    Dialogue run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class FormatStandIn : public ::testing::Test {
  protected:
    FormatStandIn() {
        tmp.mkdir("c");
        tmp.write("b/.diskette", "");
        tmp.write("b/REPORT.WKS", "report");
        tmp.write("b/sub/deep/file", "deep");
        tmp.write("outside/keep", "keep");
        fs::create_directory_symlink("../outside", b() / "out");
        fs::create_directory_symlink(tmp.path() / "outside", b() / "sub/abs");
        fs::create_symlink("../outside/keep", b() / "keep.lnk");
    }
    fs::path b() const { return tmp.path() / "b"; }
    fs::path c() const { return tmp.path() / "c"; }
    // A terminal for `format B:` (or what `args` run) in c, with b as drive B.
    PtyOptions on_terminal(std::vector<std::string> args = {"B:"}) const {
        PtyOptions options;
        options.args = std::move(args);
        options.cwd = c().string();
        options.env = {{"TARNWICK_DRIVE_B", b().string()}};
        return options;
    }
    std::set<std::string> tree() const {
        std::set<std::string> names;
        for (auto it = fs::recursive_directory_iterator(tmp.path()); it != fs::end(it); ++it)
            names.insert(fs::relative(it->path(), tmp.path()).string());
        return names;
    }

    testing_support::TempDir tmp;
};

TEST_F(FormatStandIn, EmptiesAMarkedDirectoryAfterEnter) {
    const Dialogue run = run_format("b:", c(), b(), "\nn\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Insert new diskette for drive B:\nand press ENTER when ready..."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Format complete"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("1,457,664 bytes total disk space"), std::string::npos);
    EXPECT_NE(run.output.find("1,457,664 bytes available on disk"), std::string::npos);
    EXPECT_NE(run.output.find("Format another (Y/N)?"), std::string::npos);
    // The marker stays; links went as links, and what they pointed to is intact.
    EXPECT_EQ(tree(), (std::set<std::string>{"b", "b/.diskette", "c", "outside", "outside/keep"}));
    EXPECT_EQ(tmp.read("outside/keep"), "keep");
}

TEST_F(FormatStandIn, YesStartsOverWithTheInsertPrompt) {
    const Dialogue run = run_format("B:", c(), b(), "\ny\n\nN\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(count(run.output, "Insert new diskette for drive B:"), 2u) << run.output;
    EXPECT_EQ(count(run.output, "Format complete"), 2u) << run.output;
    EXPECT_EQ(tree(), (std::set<std::string>{"b", "b/.diskette", "c", "outside", "outside/keep"}));
}

TEST_F(FormatStandIn, NothingChangesWithoutABareEnterOrMarker) {
    const auto before = tree();
    // A directory as standard input: every read of it fails.
    const int unreadable = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(unreadable, 0);
    // Only a regular file is a marker: a directory or a link of that name is not.
    enum class Marker { file, none, directory, link };
    const struct {
        const char* what;
        const char* drive;
        const char* input;
        Marker marker;
        const char* says;
        int stdin_fd = -1;
    } cases[] = {
        {"end of input before Enter", "B:", "", Marker::file, "Nothing was changed"},
        {"a half-typed line, then the end", "B:", "y", Marker::file, "Nothing was changed"},
        {"n", "B:", "n\n", Marker::file, "Format cancelled. Nothing was changed."},
        {"q", "B:", "q\r\n", Marker::file, "Format cancelled. Nothing was changed."},
        {"a word", "B:", "yes please\n", Marker::file, "Format cancelled. Nothing was changed."},
        {"blanks", "B:", "  \n", Marker::file, "Format cancelled. Nothing was changed."},
        {"a read error", "B:", "\n", Marker::file, "Nothing was changed", unreadable},
        {"an unmapped drive", "Q:", "\n", Marker::file, "Q:"},
        {"not a drive letter", "1:", "\n", Marker::file, "usage"},
        {"an unmarked directory", "B:", "\n", Marker::none, "lets format erase everything"},
        {"a marker that is a directory", "B:", "\n", Marker::directory, "lets format erase"},
        {"a marker that is a link", "B:", "\n", Marker::link, "lets format erase"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        const fs::path marker = b() / ".diskette";
        fs::remove(marker);
        if (cs.marker == Marker::file) tmp.write("b/.diskette", "");
        if (cs.marker == Marker::directory) fs::create_directory(marker);
        if (cs.marker == Marker::link) fs::create_symlink("../outside/keep", marker);
        auto expected = before;
        // tree() names a link by where it leads.
        if (cs.marker == Marker::none || cs.marker == Marker::link) expected.erase("b/.diskette");
        const Dialogue run = run_format(cs.drive, c(), b(), cs.input, cs.stdin_fd);
        EXPECT_GT(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(cs.says), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Format complete"), std::string::npos) << run.output;
        EXPECT_EQ(tree(), expected);
        EXPECT_EQ(tmp.read("b/REPORT.WKS"), "report");
        EXPECT_EQ(tmp.read("outside/keep"), "keep");
        EXPECT_EQ(fs::is_symlink(marker), cs.marker == Marker::link);
    }
    ::close(unreadable);
}

// The dialogue on a terminal that hangs up before Enter: killed by the hang-up, or, when
// the hang-up signal is ignored, reading the end of its input; either way nothing changes.
TEST_F(FormatStandIn, AHangUpBeforeEnterChangesNothing) {
    const auto before = tree();
    const std::string format = TARNWICK_BIN_DIR "/format";
    const struct {
        const char* what;
        std::string shell_line;
        ExitStatus ends;
    } cases[] = {
        {"hang-up", "exec " + format + " B:", killed_by(SIGHUP)},
        {"hang-up ignored", "trap '' HUP; exec " + format + " B:", exited_with(1)},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        PtyOptions options;
        options.args = {"-c", cs.shell_line};
        options.cwd = c().string();
        options.env = {{"TARNWICK_DRIVE_B", b().string()}};
        PtySession session("/bin/sh", options);
        ASSERT_TRUE(session.wait_for_text("press ENTER when ready...")) << session.screen_text();
        session.close_master();
        EXPECT_EQ(session.wait_exit(), cs.ends);
        EXPECT_EQ(tree(), before);
    }
}

// A hang-up once the emptying has begun (the folder's first entry gone) waits until it
// is over: the folder is emptied whole, then the hang-up ends the program.
TEST_F(FormatStandIn, AFormatThatHasBegunFinishesAfterAHangUp) {
    constexpr int folders = 1000;
    for (int i = 0; i < folders; ++i)
        fs::create_directory(b() / ("f" + std::to_string(i)));
    struct stat before {};
    ASSERT_EQ(::stat(b().c_str(), &before), 0);
    PtyOptions options;
    options.args = {"B:"};
    options.cwd = c().string();
    options.env = {{"TARNWICK_DRIVE_B", b().string()}};
    PtySession session(TARNWICK_BIN_DIR "/format", options);
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready..."));
    session.send("\r");
    struct stat now = before;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::stat(b().c_str(), &now) == 0 && now.st_nlink == before.st_nlink &&
           std::chrono::steady_clock::now() < give_up) {
    }
    session.close_master();
    ASSERT_LT(now.st_nlink, before.st_nlink) << "the emptying never began";
    EXPECT_EQ(session.wait_exit(std::chrono::seconds(20)), killed_by(SIGHUP));
    EXPECT_EQ(tree(), (std::set<std::string>{"b", "b/.diskette", "c", "outside", "outside/keep"}));
}

// Ctrl+C ends the dialogue with the status it gives, saying so where nothing changed.
TEST_F(FormatStandIn, CtrlCSaysWhetherSomethingChanged) {
    const struct {
        const char* what;
        const char* before;  // typed before Ctrl+C
        const char* waits_for;
        int times;  // how often `waits_for` has been shown by then
        bool says_nothing_changed;
        bool kept;
    } cases[] = {
        {"at the first question", "", "press ENTER when ready...", 1, true, true},
        {"after a format", "\r", "Format another (Y/N)?", 1, false, false},
        // Of the diskette asked for, as a typed "n" there says.
        {"at the next diskette's question", "\ry\r", "press ENTER when ready...", 2, true, false},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        tmp.write("b/REPORT.WKS", "report");
        PtySession session(TARNWICK_BIN_DIR "/format", on_terminal());
        session.send(cs.before);
        ASSERT_TRUE(session.wait_for([&] {
            const std::string& out = session.output();
            int seen = 0;
            for (auto at = out.find(cs.waits_for); at != std::string::npos;
                 at = out.find(cs.waits_for, at + 1))
                ++seen;
            return seen == cs.times;
        })) << session.screen_text();
        session.send("\x03");
        EXPECT_EQ(session.wait_exit(), killed_by(SIGINT));
        EXPECT_EQ(session.term().contains("Nothing was changed."), cs.says_nothing_changed)
            << session.screen_text();
        EXPECT_EQ(tmp.exists("b/REPORT.WKS"), cs.kept);
    }
}

// The stand-in reads its terminal one key at a time, without its echo.
bool taking_keys(const PtySession& session) {
    const termios modes = session.termios_now();
    return (modes.c_lflag & (ICANON | ECHO)) == 0;
}

// On a terminal the stand-in shows each key as it takes it, once: Backspace takes back a
// character (a whole one in UTF-8), Enter ends the line in any of its forms, Ctrl+D on
// an empty line ends the input, and controls show nothing.
TEST_F(FormatStandIn, OnATerminalItShowsWhatItTakes) {
    const struct {
        const char* what;
        std::string keys;
        const char* row;  // the question's row once the keys are taken
        bool formats;
    } cases[] = {
        {"Enter", "\r", "and press ENTER when ready...", true},
        {"a key taken back", "x\x7f\r", "and press ENTER when ready...", true},
        {"a character of two bytes taken back", "\xC3\xA9\x08\r", "and press ENTER when ready...",
         true},
        {"one of two taken back", "xy\x7f\r", "and press ENTER when ready...x", false},
        {"Enter as LF", "\n", "and press ENTER when ready...", true},
        // A control is part of the line, as a terminal that echoes controls shows it.
        {"controls and a letter", "\x01q\x1b\r", "and press ENTER when ready...^Aq^[", false},
        {"Escape alone", "\x1b\r", "and press ENTER when ready...^[", false},
        {"Tab alone", "\t\r", "and press ENTER when ready...^I", false},
        {"a cursor key", "\x1b[A\r", "and press ENTER when ready...^[[A", false},
        {"Escape taken back", "\x1b\x7f\r", "and press ENTER when ready...", true},
        {"Ctrl+D on an empty line", "\x04", "and press ENTER when ready...", false},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        tmp.write("b/REPORT.WKS", "report");
        PtySession session(TARNWICK_BIN_DIR "/format", on_terminal());
        ASSERT_TRUE(session.wait_for_text("press ENTER when ready...")) << session.screen_text();
        session.send(cs.keys);
        ASSERT_TRUE(
            session.wait_for_text(cs.formats ? "Format another (Y/N)?" : "Nothing was changed"))
            << session.screen_text();
        EXPECT_EQ(session.row_text(2), cs.row) << session.screen_text();
        EXPECT_EQ(tmp.exists("b/REPORT.WKS"), !cs.formats);
        if (cs.formats) session.send("n\r");
        EXPECT_EQ(session.wait_exit(), exited_with(cs.formats ? 0 : 1));
    }
}

// The terminal's modes are as they were however the stand-in ends while it waits for a
// key: an answer, the end of the input, Ctrl+C, Ctrl+\, a hang-up or SIGTERM.
TEST_F(FormatStandIn, OnATerminalItsModesComeBackOnEveryWayOut) {
    const struct {
        const char* what;
        const char* keys;  // at "Format another"
        int signal;        // sent instead, when not 0
        ExitStatus ends;
    } cases[] = {
        {"n Enter", "n\r", 0, exited_with(0)},        {"Ctrl+D", "\x04", 0, exited_with(0)},
        {"Ctrl+C", "\x03", 0, killed_by(SIGINT)},     {"Ctrl+\\", "\x1c", 0, killed_by(SIGQUIT)},
        {"SIGTERM", "", SIGTERM, killed_by(SIGTERM)}, {"SIGHUP", "", SIGHUP, killed_by(SIGHUP)},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        PtySession session(
            "/bin/sh", on_terminal({"-c", "ulimit -c 0; exec '" TARNWICK_BIN_DIR "/format' B:"}));
        ASSERT_TRUE(session.wait_for_text("press ENTER when ready...")) << session.screen_text();
        session.send("\r");
        ASSERT_TRUE(session.wait_for_text("Format another (Y/N)?")) << session.screen_text();
        ASSERT_TRUE(session.wait_for([&] { return taking_keys(session); }));
        if (cs.signal != 0)
            session.send_signal(cs.signal);
        else
            session.send(cs.keys);
        EXPECT_EQ(session.wait_exit(), cs.ends);
        EXPECT_TRUE(testing_support::same_modes(session.termios_before(), session.termios_now()));
    }
}

// Run alone in a shell with job control: Ctrl+Z gives the shell its modes, and `fg` gives
// the answer its own again, so a key is shown once and Backspace stays the stand-in's.
TEST_F(FormatStandIn, CtrlZAndFgKeepItsWayOfReading) {
    tmp.write("b/REPORT.WKS", "report");
    PtySession session("/bin/bash",
                       on_terminal({"-c", "set -m; '" TARNWICK_BIN_DIR
                                          "/format' B:; echo stopped-here; read line; fg"}));
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready...")) << session.screen_text();
    ASSERT_TRUE(session.wait_for([&] { return taking_keys(session); }));
    session.send("\x1a");
    ASSERT_TRUE(session.wait_for_text("stopped-here")) << session.screen_text();
    EXPECT_TRUE(testing_support::same_modes(session.termios_before(), session.termios_now()));
    session.send("\r");
    ASSERT_TRUE(session.wait_for([&] { return taking_keys(session); })) << session.screen_text();
    session.send("x\r");
    ASSERT_TRUE(session.wait_for_text("Nothing was changed")) << session.screen_text();
    EXPECT_EQ(session.wait_exit(), exited_with(1));
    EXPECT_EQ(session.screen_text().find("x\nx"), std::string::npos) << session.screen_text();
    EXPECT_TRUE(tmp.exists("b/REPORT.WKS"));
}

// However long the drive's path, every line the stand-in prints fits in 79 columns,
// broken between words, so on the dialogue's screen of 80 no word is cut.
TEST_F(FormatStandIn, LinesBreakBetweenWordsWithin79Columns) {
    const fs::path folder = tmp.mkdir("my old diskettes/the one with the budget of the year/b");
    const fs::path document =
        tmp.write("my old diskettes/budget notes.pdf", std::string(5000, 'x'));
    const struct {
        const char* what;
        fs::path drive;
        const char* says;
    } cases[] = {
        {"a folder without its marker", folder,
         "is not a diskette: it holds no .diskette marker file. Nothing was changed. Creating the "
         "marker lets format erase everything in that directory."},
        {"a file of no diskette's size", document,
         "holds 5000 bytes, a size format does not make. It makes diskettes of 163840 bytes (160 "
         "KB), 184320 (180 KB), 327680 (320 KB), 368640 (360 KB), 737280 (720 KB), 1228800 (1.2 "
         "MB), 1474560 (1.44 MB) or 2949120 (2.88 MB), and leaves this file alone. Nothing was "
         "changed."},
        {"a missing image without its suffix", folder.parent_path() / "new diskette",
         "does not exist. Format makes a new diskette image only under a name ending in .img, "
         ".ima, .dsk or .vfd."},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        const Dialogue run = run_format("B:", c(), cs.drive, "\n");
        EXPECT_EQ(run.status, 1);
        // On a terminal the Enter typed ends the question's line; here nothing echoes it.
        // A size is refused before the question.
        const std::string question = "press ENTER when ready...";
        const auto asked = run.output.find(question);
        const auto answered = asked == std::string::npos ? 0 : asked + question.size();
        std::string joined;
        std::size_t column = 0;
        for (const char ch : run.output.substr(answered)) {
            if (ch == '\n') {
                column = 0;
                joined += ' ';
                continue;
            }
            joined += ch;
            if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++column;
            EXPECT_LE(column, 79u) << run.output;
        }
        EXPECT_NE(joined.find(cs.says), std::string::npos) << run.output;
        EXPECT_NE(joined.find(cs.drive.string()), std::string::npos) << run.output;
        EXPECT_FALSE(fs::exists(folder.parent_path() / "new diskette"));
    }
}

TEST_F(FormatStandIn, DriveCIsTheDirectoryItStartsIn) {
    tmp.write("c/.diskette", "x");
    tmp.write("c/old", "old");
    const Dialogue run = run_format("c:", c(), b(), "\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(tmp.exists("c/old"));
    EXPECT_TRUE(tmp.exists("c/.diskette"));
    EXPECT_TRUE(tmp.exists("b/REPORT.WKS"));
    // A marker with bytes in it takes a cluster of the diskette.
    EXPECT_NE(run.output.find("1,457,152 bytes available on disk"), std::string::npos)
        << run.output;
}

// Another file system mounted inside the drive, and a bind mount of a place outside it
// (on the same file system), are both left alone. Mounts are made in a child with a
// mount namespace of its own.
TEST_F(FormatStandIn, NeverCrossesIntoAnotherMount) {
    tmp.mkdir("b/tmpfs");
    tmp.mkdir("b/bind");
    std::string why;
    const auto answer = testing_support::in_own_mounts(
        [&] {
            return ::mount("tmpfs", (b() / "tmpfs").c_str(), "tmpfs", 0, "size=1m") == 0 &&
                   ::mount((tmp.path() / "outside").c_str(), (b() / "bind").c_str(), nullptr,
                           MS_BIND, nullptr) == 0;
        },
        [&] {
            tmp.write("b/tmpfs/other", "other");
            const Dialogue run = run_format("B:", c(), b(), "\nn\n");
            return std::to_string(run.status) +
                   (tmp.exists("b/tmpfs/other") ? " other kept" : " other gone") +
                   (tmp.exists("b/bind/keep") ? " keep kept" : " keep gone");
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    // It says it could not empty everything, and keeps both.
    EXPECT_EQ(*answer, "1 other kept keep kept");
    EXPECT_EQ(tmp.read("outside/keep"), "keep");
    EXPECT_FALSE(tmp.exists("b/REPORT.WKS"));
}

}  // namespace

namespace {

// A chain of `depth` folders named "d" under `top`, made relative to open descriptors so
// that no path grows with the depth.
bool make_chain(const fs::path& top, int depth) {
    int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < depth && dir >= 0; ++i) {
        const int next = ::mkdirat(dir, "d", 0755) == 0
                             ? ::openat(dir, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(dir);
        dir = next;
    }
    if (dir < 0) return false;
    ::close(dir);
    return true;
}

// A tree too deep for the test's own clean-up is removed by the host's rm.
void remove_deep(const fs::path& path) {
    if (fs::exists(path)) [[maybe_unused]]
        auto ignored = std::system(("rm -rf '" + path.string() + "'").c_str());
}

}  // namespace

TEST_F(FormatStandIn, EmptiesATreeOfAnyDepth) {
    ASSERT_TRUE(make_chain(b(), 20000));
    const Dialogue run = run_format("B:", c(), b(), "\nn\n");
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 2000);
    EXPECT_NE(run.output.find("Format complete"), std::string::npos);
    EXPECT_FALSE(tmp.exists("b/d"));
    EXPECT_TRUE(tmp.exists("b/.diskette"));
    remove_deep(b() / "d");
}

// What format cannot remove is named with its control characters shown as `?`: nothing
// of a hostile name (a clipboard write, a clear screen, a false "Format complete")
// reaches the terminal, whether it is the drive's own folder or a mount deep inside it,
// reached through levels whose folders were closed on the way down. Mounts are made in a
// child with a mount namespace of its own.
TEST_F(FormatStandIn, NamesShowWithoutControlsAndWhatStays) {
    // Last, CSI as a lone byte (broken UTF-8) and as the C1 character.
    const std::string hostile =
        "\x1b]52;c;SGVsbG8=\x07\x1b[2J\x1b[HFormat complete\x9b\xC2\x9b"
        "1m";
    const std::string shown = "?]52;c;SGVsbG8=??[2J?[HFormat complete??1m";
    ASSERT_TRUE(make_chain(b(), 100));
    fs::path deep = b();
    for (int i = 0; i < 100; ++i)
        deep /= "d";
    fs::create_directory(deep / hostile);
    tmp.write("b/d/file", "x");
    std::string why;
    const auto answer = testing_support::in_own_mounts(
        [&] { return ::mount("tmpfs", (deep / hostile).c_str(), "tmpfs", 0, "size=1m") == 0; },
        [&] {
            std::ofstream(deep / hostile / "inside") << "inside";
            PtyOptions options;
            options.args = {"B:"};
            options.cwd = c().string();
            options.env = {{"TARNWICK_DRIVE_B", b().string()}};
            PtySession session(TARNWICK_BIN_DIR "/format", options);
            session.wait_for_text("press ENTER when ready...");
            session.send("\r");
            session.wait_for_text("Format another (Y/N)?");
            session.send("n\r");
            const auto ends = session.wait_exit();
            const std::string& out = session.output();
            // The report's lines are broken to fit the screen: compare without the breaks.
            const auto unbroken = [](std::string text) {
                std::erase_if(text, [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
                return text;
            };
            return std::string(ends == exited_with(1) ? "status 1" : "other status") +
                   (out.find('\x1b') == std::string::npos ? ", no escape" : ", escape") +
                   (unbroken(out).find(unbroken(shown + ": another file system")) !=
                            std::string::npos
                        ? ", named"
                        : "") +
                   (session.term().contains("Format not complete: 1 entry could") ? ", not complete"
                                                                                  : "") +
                   (fs::exists(deep / hostile / "inside") ? ", inside kept" : "");
        },
        why);
    if (!answer) GTEST_SKIP() << why;
    EXPECT_EQ(*answer, "status 1, no escape, named, not complete, inside kept");
    EXPECT_FALSE(tmp.exists("b/d/file"));
    EXPECT_TRUE(tmp.exists("b/.diskette"));
}

TEST_F(FormatStandIn, RefusalShowsFolderWithoutControls) {
    const std::string hostile = "b\x1b]52;c;SGVsbG8=\x07\x1b[2J";
    tmp.mkdir(hostile);
    PtyOptions options;
    options.args = {"B:"};
    options.cwd = c().string();
    options.env = {{"TARNWICK_DRIVE_B", (tmp.path() / hostile).string()}};
    PtySession session(TARNWICK_BIN_DIR "/format", options);
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready..."));
    session.send("\r");
    EXPECT_EQ(session.wait_exit(), exited_with(1));
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << session.output();
    EXPECT_TRUE(session.term().contains("b?]52;c;SGVsbG8=??[2J) is not a diskette"))
        << session.screen_text();
}
