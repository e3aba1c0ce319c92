// The options every program answers before it takes a terminal: --help (or -h),
// --version and --drives on standard output, a wrong argument named on standard error;
// and the drive options, whose paths are checked before any screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "pty_session.hpp"
#include "temp_dir.hpp"
#include "widest_line.hpp"

namespace {

using testing_support::exited_with;
using testing_support::PlainRun;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::run_without_terminal;
using testing_support::TempDir;
using testing_support::widest_line;
namespace fs = std::filesystem;

struct Program {
    const char* name;
    const char* first_keys;  // what the help says of the first screen's keys
};

// The programs whose help names the first screen's keys. format has a usage text and argument
// cases of its own, so the loops that cover it too list the four names themselves.
const std::vector<Program> programs = {
    {"tarnwick", "any key goes on to the systems menu"},
    {"vorminex", "F format, E erase, R rename, D directory, Q quit"},
    {"menu", "X back to the shell"},
};

std::string path_of(const char* name) {
    // TARNWICK_BIN_DIR must be a string literal, since the compiler joins it to "/".
    return std::string(TARNWICK_BIN_DIR "/") + name;
}

TEST(Options, HelpIsShortAndSaysWhereTheDrivesAre) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const PlainRun help = run_without_terminal(path_of(p.name), {"--help"});
        EXPECT_EQ(help.status, exited_with(0));
        EXPECT_EQ(help.standard_error, "");
        for (const std::string& part :
             {std::string("usage: ") + p.name, std::string(p.name) + " --help | -h | --version\n",
              std::string(p.first_keys), std::string("C:  "),
              std::string("A:  --drive-a PATH, else $TARNWICK_DRIVE_A, else diskette-a in C:"),
              std::string("B:  --drive-b PATH"), std::string("~/.local/share/tarnwick"),
              std::string("see tarnwick(1)")})
            EXPECT_NE(help.standard_output.find(part), std::string::npos) << part << " in:\n"
                                                                          << help.standard_output;
        // 79 columns leave the last one of an 80-column terminal free, so no line of the help
        // wraps there.
        EXPECT_LE(widest_line(help.standard_output), 79u) << help.standard_output;

        const PlainRun short_help = run_without_terminal(path_of(p.name), {"-h"});
        EXPECT_EQ(short_help.status, exited_with(0));
        EXPECT_EQ(short_help.standard_output, help.standard_output);
    }
}

TEST(Options, VersionOfEveryProgram) {
    for (const char* name : {"tarnwick", "vorminex", "menu", "format"}) {
        SCOPED_TRACE(name);
        const PlainRun version = run_without_terminal(path_of(name), {"--version"});
        EXPECT_EQ(version.status, exited_with(0));
        EXPECT_EQ(version.standard_output, std::string(name) + " 1.00\n");
        EXPECT_EQ(version.standard_error, "");
    }
}

// The exit status of `command` run by the shell, with its standard error in `error`.
int shell_status(const std::string& command, std::string& error) {
    // The directory lives until the return, so the error file is read before it is deleted. The
    // redirection is appended to the text, so `command` must be one simple command; the file's
    // path stands in single quotes against spaces.
    TempDir tmp;
    const std::string err = (tmp.path() / "err").string();
    const int status = std::system((command + " 2>'" + err + "'").c_str());
    error = fs::exists(err) ? tmp.read("err") : "";
    // A status that is no normal exit, system's own failure included, becomes -1, which an exit
    // code, 0 to 255, can never equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Options, AnAnswerThatCannotBeWrittenFails) {
    for (const char* name : {"tarnwick", "vorminex", "menu", "format"}) {
        for (const char* option : {"--help", "--version"}) {
            // /dev/full opens but refuses the data, which buffered output may notice only when it
            // is flushed; >&- starts the program with standard output closed. With four names and
            // two options this makes 16 runs.
            for (const char* output : {">/dev/full", ">&-"}) {
                SCOPED_TRACE(std::string(name) + " " + option + " " + output);
                std::string error;
                EXPECT_EQ(shell_status("'" + path_of(name) + "' " + option + " " + output, error),
                          1);
                EXPECT_TRUE(
                    error.starts_with(std::string(name) + ": cannot write to standard output"))
                    << error;
            }
        }
    }
}

TEST(Options, AWrongArgumentIsNamedWithStatus2) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // An abbreviation such as --hel is not completed, and an empty argument is an error too, shown
    // as ''. The help option is the one named even when it comes second: "--drives -h" blames -h
    // and quotes --drives. In the last case the escape and bell bytes turn into '?' and the
    // printable rest stays, giving '--?]0;x?'.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--hel"}, "unknown option '--hel'"},
        {{"extra"}, "unexpected argument 'extra'"},
        {{""}, "unexpected argument ''"},
        {{"--help", "--version"}, "'--help' takes no other argument: '--version'"},
        {{"--drives", "-h"}, "'-h' takes no other argument: '--drives'"},
        {{"--help", "extra"}, "'--help' takes no other argument: 'extra'"},
        {{"--drive-a"}, "option '--drive-a' needs a path"},
        {{"--drive-b="}, "option '--drive-b' needs a path"},
        // What a terminal would act on is shown as '?'.
        {{"--\x1b]0;x\x07"}, "unknown option '--?]0;x?'"},
    };
    for (const Program& p : programs) {
        for (const Case& c : cases) {
            // Uses args[0], so a case here needs at least one argument; the format cases include
            // an empty list and are traced by their message instead.
            SCOPED_TRACE(std::string(p.name) + " " + c.args[0]);
            const PlainRun run = run_without_terminal(path_of(p.name), c.args);
            EXPECT_EQ(run.status, exited_with(2));
            EXPECT_EQ(run.standard_output, "");
            EXPECT_TRUE(run.standard_error.starts_with(std::string(p.name) + ": " + c.says + "\n"))
                << run.standard_error;
            EXPECT_NE(run.standard_error.find("usage: " + std::string(p.name)), std::string::npos);
        }
    }
}

TEST(Options, TheFormatStandInNamesAWrongArgument) {
    // A drive is one letter and a colon: "1:" and "AB:" are refused, while lower-case "a:" passes,
    // as the complaint in that case is about the second argument, "b:".
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{}, "which drive? Name one, such as A:"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"1:"}, "not a drive: '1:'"},
        {{"AB:"}, "not a drive: 'AB:'"},
        {{"a:", "b:"}, "unexpected argument 'b:'"},
        {{"\x1b]0;x\x07"}, "not a drive: '?]0;x?'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const PlainRun run = run_without_terminal(path_of("format"), c.args);
        EXPECT_EQ(run.status, exited_with(2));
        EXPECT_EQ(run.standard_output, "");
        EXPECT_TRUE(run.standard_error.starts_with("format: " + c.says + "\n"))
            << run.standard_error;
        EXPECT_NE(run.standard_error.find("usage: format X:"), std::string::npos);
    }
}

TEST(Options, HelpInATerminalLeavesTheTerminalAlone) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        PtyOptions options;
        options.args = {"--help"};
        PtySession session(path_of(p.name), options);
        // Waiting for the end first lets the checks below see the whole output and the modes the
        // program left behind.
        EXPECT_EQ(session.wait_exit(), exited_with(0));
        EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << session.output();
        EXPECT_TRUE(testing_support::same_modes(session.termios_before(), session.termios_now()));
        EXPECT_TRUE(session.term().contains("see tarnwick(1)")) << session.screen_text();
    }
}

// --drives of `program` started in `start` with `args` and the environment `env`.
PlainRun drives_of(const char* program, const fs::path& start, std::vector<std::string> args,
                   const testing_support::PtyOptions::Env& env = {}) {
    // env -C changes to `start` before running the program, since run_without_terminal is given no
    // directory here. The programs take the directory they start in as C:, so `start` plays the
    // package directory, and its diskette-a and diskette-b entries are found there.
    std::vector<std::string> all = {"-C", start.string(), path_of(program), "--drives"};
    all.insert(all.end(), args.begin(), args.end());
    return run_without_terminal("/usr/bin/env", all, env);
}

TEST(Drives, EachKindAndWhatNamedIt) {
    TempDir tmp;
    const fs::path start = tmp.mkdir("pkg");
    // 720 times 1024 zero bytes, with no file system in them: the listing tells kind and size, and
    // does not ask for a formatted image.
    const fs::path image = tmp.write("images/work.img", std::string(737280, '\0'));
    fs::create_symlink(image, start / "diskette-a");
    tmp.mkdir("pkg/diskette-b");
    const fs::path folder = tmp.mkdir("folder");
    const fs::path fifo = tmp.path() / "pipe";
    // A plain open for reading would wait here for a writer that does not come, so the listing has
    // to go by the file's type.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = tmp.path() / "loop";
    fs::create_symlink(loop, loop);
    const fs::path dangling = tmp.path() / "dangling.img";
    fs::create_symlink(tmp.path() / "nowhere.img", dangling);
    // nullopt stands for no value, so variables of the caller's own shell cannot take A: and B:
    // from the diskettes in `start`. For a path that is not there the suffix decides: new.IMA
    // counts as an image, and "gone", without one, as a folder.
    const testing_support::PtyOptions::Env env = {
        {"TARNWICK_DRIVE_A", std::nullopt},
        {"TARNWICK_DRIVE_B", std::nullopt},
        {"TARNWICK_DRIVE_D", folder.string()},
        {"TARNWICK_DRIVE_E", (tmp.path() / "new.IMA").string()},
        {"TARNWICK_DRIVE_F", (tmp.path() / "gone").string()},
        // Set but empty counts as unset.
        {"TARNWICK_DRIVE_G", ""},
        // Given, but no drive: named, and why.
        {"TARNWICK_DRIVE_H", "/dev/null"},
        {"TARNWICK_DRIVE_I", fifo.string()},
        // Not missing, but not to be looked at: said as it is.
        {"TARNWICK_DRIVE_J", loop.string()},
        // Format makes no image where a link leads.
        {"TARNWICK_DRIVE_K", dangling.string()},
    };
    const PlainRun run = drives_of("vorminex", start, {}, env);
    EXPECT_EQ(run.status, exited_with(0)) << run.output;
    // Compared as a whole, so the order of the letters and the absence of a line for G: are
    // checked too. A: shows the link's target, not the link. The brackets at the end of a line
    // name what set the drive; C: has none.
    EXPECT_EQ(run.standard_output,
              "A: image, 737280 bytes: " + image.string() + " (diskette-a)\n" +
                  "B: folder: " + (start / "diskette-b").string() + " (diskette-b)\n" +
                  "C: folder: " + start.string() + "\n" + "D: folder: " + folder.string() +
                  " (TARNWICK_DRIVE_D)\n" + "E: image, does not exist (format makes it): " +
                  (tmp.path() / "new.IMA").string() + " (TARNWICK_DRIVE_E)\n" +
                  "F: folder, does not exist (the program does not start): " +
                  (tmp.path() / "gone").string() + " (TARNWICK_DRIVE_F)\n" +
                  "H: character device, not a drive (\"Invalid drive or not connected.\"): "
                  "/dev/null (TARNWICK_DRIVE_H)\n" +
                  "I: FIFO, not a drive (\"Invalid drive or not connected.\"): " + fifo.string() +
                  " (TARNWICK_DRIVE_I)\n" +
                  "J: folder, cannot be looked at (Too many levels of symbolic links) (the "
                  "program does not start): " +
                  loop.string() + " (TARNWICK_DRIVE_J)\n" +
                  "K: image, a symbolic link to nothing (format refuses it): " + dangling.string() +
                  " (TARNWICK_DRIVE_K)\n");
}

TEST(Drives, AnOptionWinsOverTheVariableAndTheDiskette) {
    TempDir tmp;
    const fs::path start = tmp.mkdir("pkg");
    tmp.mkdir("pkg/diskette-a");
    const fs::path mine = tmp.mkdir("mine");
    const fs::path other = tmp.mkdir("other");
    for (const char* program : {"tarnwick", "vorminex"}) {
        SCOPED_TRACE(program);
        // One option is given as two arguments and the other with "=", so both forms are covered.
        // The variables name a real folder, so they lose by rank and not because their path is
        // missing.
        const PlainRun run =
            drives_of(program, start, {"--drive-a", mine.string(), "--drive-b=" + mine.string()},
                      {{"TARNWICK_DRIVE_A", other.string()}, {"TARNWICK_DRIVE_B", other.string()}});
        EXPECT_EQ(run.status, exited_with(0)) << run.output;
        EXPECT_NE(run.standard_output.find("A: folder: " + mine.string() + " (--drive-a)\n"),
                  std::string::npos)
            << run.standard_output;
        EXPECT_NE(run.standard_output.find("B: folder: " + mine.string() + " (--drive-b)\n"),
                  std::string::npos)
            << run.standard_output;
    }
}

TEST(Drives, ADeviceIsNamedSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    TempDir tmp;
    const fs::path device = tmp.path() / "fd0";
    // mknod makes the node whether or not there is a drive behind it; the line expected below says
    // device and gives no size.
    ASSERT_EQ(::mknod(device.c_str(), S_IFBLK | 0600, makedev(2, 0)), 0);
    const PlainRun run = drives_of("tarnwick", tmp.path(), {"--drive-b", device.string()});
    EXPECT_NE(run.standard_output.find("B: device: " + device.string() + " (--drive-b)\n"),
              std::string::npos)
        << run.output;
}

TEST(Drives, AMissingFolderIsRefusedBeforeAnyScreen) {
    TempDir tmp;
    // Two levels are missing, so the last check can tell that not even the parent was made.
    const std::string gone = (tmp.path() / "diskettes/work").string();
    PtyOptions options;
    options.cwd = tmp.str();
    options.env = {{"TARNWICK_DRIVE_B", gone}};
    PtySession session(path_of("vorminex"), options);
    // A missing folder stops the program with the status of a wrong argument, unlike a missing
    // image, with which the next test still reaches the menu.
    EXPECT_EQ(session.wait_exit(), exited_with(2));
    EXPECT_EQ(session.output().find('\x1b'), std::string::npos) << session.output();
    // Searched in the raw output, since on the screen a long temporary path may be broken over
    // lines.
    EXPECT_NE(
        session.output().find("vorminex: drive B: " + gone + " (TARNWICK_DRIVE_B) does not exist"),
        std::string::npos)
        << session.output();
    EXPECT_FALSE(fs::exists(tmp.path() / "diskettes"));
}

TEST(Drives, AMissingImageOrNoDriveIsReportedAndTheProgramRuns) {
    TempDir tmp;
    const std::string image = (tmp.path() / "new.img").string();
    PtyOptions options;
    options.cwd = tmp.str();
    options.args = {"--drive-a", image, "--drive-b", "/dev/null"};
    PtySession session(path_of("vorminex"), options);
    // Both messages have to come before the menu: once it shows they must be in the output, and
    // the checks below do not wait for them.
    ASSERT_TRUE(session.wait_for_text("Disk Command Menu")) << session.screen_text();
    EXPECT_NE(session.output().find("vorminex: drive A: " + image +
                                    " (--drive-a) does not exist; format A: makes it"),
              std::string::npos)
        << session.output();
    EXPECT_NE(session.output().find("vorminex: drive B: /dev/null (--drive-b) is a character "
                                    "device, not a drive; B: is not connected"),
              std::string::npos)
        << session.output();
    // Ctrl-C sent as a key. 130 is 128 plus 2, the number of SIGINT, and is expected here as an
    // ordinary exit status.
    session.send("\x03");
    EXPECT_EQ(session.wait_exit(), exited_with(130));
    EXPECT_FALSE(fs::exists(image));
}

// Format makes a file only of a path that names an image: a missing path without an image
// suffix is a folder that is not there, and stays not there.
TEST(Drives, FormatNeverMakesAFileOfAMissingFolder) {
    TempDir tmp;
    const fs::path work = tmp.path() / "work";
    PtyOptions options;
    options.cwd = tmp.str();
    options.args = {"B:"};
    options.env = {{"TARNWICK_DRIVE_B", work.string()}};
    PtySession session(path_of("format"), options);
    ASSERT_TRUE(session.wait_for_text("press ENTER when ready...")) << session.screen_text();
    session.send("\r");
    ASSERT_TRUE(session.wait_for_text("Nothing was changed.")) << session.screen_text();
    EXPECT_EQ(session.wait_exit(), exited_with(1)) << session.screen_text();
    EXPECT_TRUE(session.wait_for_text(work.string())) << session.screen_text();
    // symlink_status does not follow links, so a dangling link left at this path would count as
    // existing and fail the check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(work))) << session.screen_text();
}

}  // namespace
