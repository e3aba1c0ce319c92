// The format command's dialogue as a user meets it in a terminal: keys typed ahead reach
// it and show where keys typed slowly do, a failing command stays on the screen until a
// key, Ctrl+C ends the dialogue alone, Ctrl+Z stops the program and the dialogue
// together, the namespace's first process holds nothing of the program's, and the
// stand-in is found beside the program even when the program's folder has a colon in
// its name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disk_menu.hpp"
#include "processes.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string vorminex = TARNWICK_BIN_DIR "/vorminex";
const std::string format_stand_in = TARNWICK_BIN_DIR "/format";

// C: a package directory, A: an emulated diskette with a file to lose.
struct Drives {
    TempDir c;
    TempDir a;
    Drives() {
        a.write(".diskette", "");
        a.write("OLDDATA.WKS", "to be formatted away");
    }
    PtyOptions options() const {
        PtyOptions o;
        o.cwd = c.str();
        o.env = {{"TARNWICK_DRIVE_A", a.str()}};
        return o;
    }
};

TEST(ShellEndToEnd, TypedAheadKeysReachTheDialogue) {
    Drives drives;
    PtySession session(vorminex, drives.options());
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    // Format, drive "a", yes, then Enter at the stand-in's prompt and "n" to "Format
    // another": all in one go, before the dialogue has started.
    session.send("fay\rn\r");
    ASSERT_TRUE(session.wait_for([&] { return !drives.a.exists("OLDDATA.WKS"); }))
        << session.screen_text();
    EXPECT_TRUE(at_menu(session)) << session.screen_text();
    EXPECT_TRUE(drives.a.exists(".diskette"));
    EXPECT_TRUE(session.running());
}

// A key shows when the stand-in takes it, as on the old machine: typed all at once at the
// menu, Format, Enter for drive A, yes, Enter for the stand-in and "n" for "Format
// another" give the screens they give typed one at a time, each after its question.
TEST(ShellEndToEnd, KeysTypedAheadShowWhereKeysTypedSlowlyDo) {
    const struct {
        const char* key;
        const char* after;  // what shows once it is taken
    } slowly[] = {{"f", "Drive letter <ENTER = A>:"},
                  {"\r", "Is disk drive ready (Y/N)?"},
                  {"y", "press ENTER when ready..."},
                  {"\r", "Format another (Y/N)?"},
                  {"n", "Format another (Y/N)?n"}};
    Drives slow_drives, fast_drives;
    PtySession slow(vorminex, slow_drives.options());
    PtySession fast(vorminex, fast_drives.options());
    ASSERT_TRUE(at_menu(slow) && at_menu(fast));
    for (const auto& step : slowly) {
        slow.send(step.key);
        ASSERT_TRUE(slow.wait_for_text(step.after)) << slow.screen_text();
    }
    fast.send("f\ry\rn");
    ASSERT_TRUE(fast.wait_for_text("Format another (Y/N)?n")) << fast.screen_text();
    ASSERT_TRUE(slow.settle() && fast.settle());
    EXPECT_EQ(fast.screen_text(), slow.screen_text());
    EXPECT_EQ(fast.row_text(3), "Insert new diskette for drive A:");
    fast.send("\r");
    EXPECT_TRUE(at_menu(fast)) << fast.screen_text();
}

// Keys typed after the stand-in's last read come back to the program, in order: the "e"
// after "n" Enter starts the erase command at the menu.
TEST(ShellEndToEnd, KeysAfterItsLastReadReachTheMenu) {
    Drives drives;
    PtySession session(vorminex, drives.options());
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("fay");
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready")) << session.screen_text();
    session.send("\r");
    ASSERT_TRUE(session.wait_for_text("Format another")) << session.screen_text();
    session.send("n\reX");
    ASSERT_TRUE(session.wait_for_text("Erase a file")) << session.screen_text();
    EXPECT_TRUE(session.wait_for_text("File name: X")) << session.screen_text();
}

TEST(ShellEndToEnd, FailedCommandWaitsForAKey) {
    Drives drives;
    PtyOptions options = drives.options();
    options.env = {};  // no drive A: the stand-in refuses
    PtySession session(vorminex, options);
    ASSERT_TRUE(at_menu(session));
    session.send("fay");
    ASSERT_TRUE(session.wait_for_text("Press any key to continue")) << session.screen_text();
    ASSERT_TRUE(session.settle());
    // The 80-column screen: the stand-in's words from row 3, the notice under them.
    EXPECT_NE(session.row_text(3).find("Invalid drive"), std::string::npos)
        << session.screen_text();
    EXPECT_EQ(session.row_text(4), "Press any key to continue");
    EXPECT_FALSE(menu_shown(session));
    session.send("k");
    EXPECT_TRUE(at_menu(session)) << session.screen_text();
}

TEST(ShellEndToEnd, CtrlCEndsTheDialogueAlone) {
    Drives drives;
    PtySession session(vorminex, drives.options());
    ASSERT_TRUE(at_menu(session));
    session.send("fay");
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready")) << session.screen_text();
    session.send("\x03");
    ASSERT_TRUE(session.wait_for_text("Press any key to continue")) << session.screen_text();
    EXPECT_TRUE(session.term().contains("Insert new diskette for drive A:"));
    EXPECT_EQ(session.row_text(session.term().cursor_row() - 1), "Nothing was changed.")
        << session.screen_text();
    EXPECT_TRUE(session.running());
    EXPECT_TRUE(drives.a.exists("OLDDATA.WKS"));
    session.send("k");
    EXPECT_TRUE(at_menu(session)) << session.screen_text();
}

TEST(ShellEndToEnd, CtrlZStopsBothAndFgGoesOn) {
    Drives drives;
    PtyOptions options = drives.options();
    options.args = {"-c",
                    "set -m; '" + vorminex + "'; echo stopped-here; read line; fg; echo ended=$?"};
    PtySession session("/bin/bash", options);
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("fay");
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready")) << session.screen_text();
    ASSERT_TRUE(session.settle());
    const std::set<pid_t> below = descendants(session.pid());
    const auto program = running(below, vorminex);
    const auto dialogue = running(below, format_stand_in);
    ASSERT_TRUE(program && dialogue);

    session.send("\x1a");
    ASSERT_TRUE(session.wait_for_text("stopped-here")) << session.screen_text();
    // A process that has gone reads as '-'.
    const auto state = [](pid_t pid) {
        const auto stat = proc_stat(pid);
        return stat ? stat->state : '-';
    };
    EXPECT_EQ(state(*program), 'T');
    EXPECT_TRUE(session.wait_for([&] { return state(*dialogue) == 'T'; }))
        << "the dialogue goes on without the program: " << state(*dialogue);
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
    EXPECT_FALSE(session.term().alt_screen());

    session.send("\r");  // the shell's `read`, then fg
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready")) << "fg shows the dialogue again\n"
                                                                 << session.screen_text();
    EXPECT_TRUE(session.term().alt_screen());
    EXPECT_TRUE(session.wait_for([&] { return state(*dialogue) != 'T'; }));
    EXPECT_TRUE(drives.a.exists("OLDDATA.WKS"));
    session.send("\r");
    ASSERT_TRUE(session.wait_for_text("Format another")) << session.screen_text();
    EXPECT_FALSE(drives.a.exists("OLDDATA.WKS"));
    session.send("n\r");
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("\x03");
    EXPECT_TRUE(session.wait_for_text("ended=130")) << session.screen_text();
}

// The first process of the dialogue's PID namespace, a clone of the program, keeps none
// of the program's descriptors, its real terminal above all: its standard ones lead
// nowhere, and it has no others.
TEST(ShellEndToEnd, TheNamespacesFirstProcessHoldsNothingOfTheProgram) {
    Drives drives;
    PtySession session(vorminex, drives.options());
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("fay");
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready")) << session.screen_text();
    const std::set<pid_t> first = children(session.pid());
    ASSERT_EQ(first.size(), 1u);
    const std::string proc = "/proc/" + std::to_string(*first.begin());
    std::ifstream status(proc + "/status");
    std::string nspid;
    while (std::getline(status, nspid) && !nspid.starts_with("NSpid:")) {
    }
    if (!nspid.ends_with("\t1")) GTEST_SKIP() << "no PID namespace for the dialogue here";
    std::map<std::string, std::string> held;
    for (const auto& fd : fs::directory_iterator(proc + "/fd"))
        held[fd.path().filename().string()] = fs::read_symlink(fd.path()).string();
    const std::map<std::string, std::string> nowhere = {
        {"0", "/dev/null"}, {"1", "/dev/null"}, {"2", "/dev/null"}};
    EXPECT_EQ(held, nowhere);
    session.send("\rn\r");
    EXPECT_TRUE(at_menu(session)) << session.screen_text();
}

// Without a pseudo-terminal (/dev/ptmx hidden in a mount namespace of its own) the
// dialogue says so, and a key goes back to the menu.
TEST(ShellEndToEnd, NoPseudoTerminalIsSaid) {
    if (::geteuid() != 0) GTEST_SKIP() << "hiding /dev/ptmx takes root";
    // In a chroot whose root is not a mount point, unshare cannot make the root private,
    // and the mounts below could not be kept from the rest of the machine.
    const PlainRun private_mounts =
        run_without_terminal("/usr/bin/unshare", std::vector<std::string>{"-m", "true"});
    if (private_mounts.status != exited_with(0)) {
        std::string said = private_mounts.standard_error;
        while (!said.empty() && said.back() == '\n')
            said.pop_back();
        GTEST_SKIP() << "no mount namespace of its own can be made here (" << said << ")";
    }
    Drives drives;
    PtyOptions options = drives.options();
    options.args = {"-m", "sh", "-c",
                    "mount --bind /dev/null /dev/ptmx && mount --bind /dev/null /dev/pts/ptmx && "
                    "exec '" +
                        vorminex + "'"};
    PtySession session("/usr/bin/unshare", options);
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("fay");
    ASSERT_TRUE(session.wait_for_text("Press any key to continue")) << session.screen_text();
    EXPECT_TRUE(session.term().contains("No pseudo-terminal could be opened for the dialogue."))
        << session.screen_text();
    EXPECT_FALSE(session.term().contains("disk error")) << session.screen_text();
    EXPECT_TRUE(drives.a.exists("OLDDATA.WKS"));
    session.send("k");
    EXPECT_TRUE(at_menu(session)) << session.screen_text();
}

// A folder name with a colon splits PATH in two: "<root>/pkg" and the relative "bin",
// which resolves in the package directory. A format in either must not run.
TEST(ShellEndToEnd, ColonInTheProgramsFolder) {
    Drives drives;
    TempDir root;
    const fs::path programs = root.mkdir("pkg:bin");
    fs::copy_file(vorminex, programs / "vorminex");
    fs::copy_file(format_stand_in, programs / "format");
    const std::string decoy = "#!/bin/sh\necho decoy ran >'" + root.str() + "/decoy'\n";
    for (const fs::path& place : {root.path() / "pkg", drives.c.path() / "bin"}) {
        fs::create_directories(place);
        const fs::path script = place / "format";
        std::ofstream(script) << decoy;
        ::chmod(script.c_str(), 0755);
    }
    PtySession session((programs / "vorminex").string(), drives.options());
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("fay");
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready")) << session.screen_text();
    session.send("\rn\r");
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    EXPECT_FALSE(drives.a.exists("OLDDATA.WKS"));
    EXPECT_FALSE(root.exists("decoy"));
}

}  // namespace
