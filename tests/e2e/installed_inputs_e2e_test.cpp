// The installed commands' inputs, beyond the plain ones: a drive variable set but empty,
// a drive option, a package directory whose path holds odd bytes, and an answer to
// --help or --version that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk_menu.hpp"
#include "installed_package.hpp"
#include "pty_session.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

TEST(InstalledInputs, ADriveVariableSetButEmptyIsNotSet) {
    InstalledPackage installed;
    PtyOptions options = installed.options();
    options.env.push_back({"TARNWICK_DRIVE_A", ""});
    // A first run, with the variable empty already, makes the package directory and both
    // its diskettes.
    run_without_terminal(installed.command("vorminex"), options.env);
    ASSERT_TRUE(fs::is_regular_file(installed.package() / "diskette-a/.diskette"));
    std::ofstream(installed.package() / "diskette-a/SALES.WKS") << "sales";
    PtySession session(installed.command("vorminex"), options);
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    session.send("dA:\r\r");
    ASSERT_TRUE(session.wait_for_text("Is disk drive ready (Y/N)?")) << session.screen_text();
    session.send("y");
    ASSERT_TRUE(session.wait_for_text("1 File(s)")) << session.screen_text();
    EXPECT_TRUE(session.term().contains("SALES.WKS")) << session.screen_text();
}

// --drive-a names drive A: for the format command the program runs and for the programs
// it hands over to: format A: empties that folder there, and diskette-a is left alone.
TEST(InstalledInputs, ADriveOptionReachesFormatAndTheProgramHandedOverTo) {
    InstalledPackage installed;
    run_without_terminal(installed.command("vorminex"), installed.options().env);
    std::ofstream(installed.package() / "diskette-a/KEEP.WKS") << "kept";
    installed.root.write("mine/.diskette", "");
    const fs::path mine = installed.root.write("mine/FIRST.WKS", "first").parent_path();
    PtyOptions options = installed.options();
    options.columns = 80;
    options.args = {"--drive-a", mine.string()};
    PtySession session(installed.command("vorminex"), options);
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    ASSERT_TRUE(format_drive_a(session)) << session.screen_text();
    EXPECT_FALSE(fs::exists(mine / "FIRST.WKS"));
    // Through the systems menu to the disk commands again, started with no option.
    installed.root.write("mine/SECOND.WKS", "second");
    session.send("qy");
    ASSERT_TRUE(session.wait_for_text("Choose a program")) << session.screen_text();
    session.send("d");
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    ASSERT_TRUE(format_drive_a(session)) << session.screen_text();
    EXPECT_FALSE(fs::exists(mine / "SECOND.WKS"));
    EXPECT_TRUE(fs::exists(mine / ".diskette"));
    EXPECT_EQ(installed.home.read(".local/share/tarnwick/diskette-a/KEEP.WKS"), "kept");
}

TEST(InstalledInputs, APackageDirectoryWithOddBytesInItsPath) {
    InstalledPackage installed;
    const fs::path data = installed.root.path() / "odd \n'\"$(x) ;:*?\\ \xff\t~";
    fs::create_directories(data);
    const fs::path package = data / "tarnwick";
    PtyOptions options = installed.options();
    options.columns = 80;
    options.env.push_back({"XDG_DATA_HOME", data.string()});
    PtySession session(installed.command("vorminex"), options);
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    ASSERT_TRUE(fs::is_regular_file(package / "diskette-a/.diskette"));
    std::ofstream(package / "diskette-a/OLD.WKS") << "old";
    // The listing and the format command, which reads the drive from the environment.
    session.send("dA:\r\r");
    ASSERT_TRUE(session.wait_for_text("Is disk drive ready (Y/N)?")) << session.screen_text();
    session.send("y");
    ASSERT_TRUE(session.wait_for_text("OLD.WKS")) << session.screen_text();
    session.send("k");
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    ASSERT_TRUE(format_drive_a(session)) << session.screen_text();
    EXPECT_FALSE(fs::exists(package / "diskette-a/OLD.WKS"));
    EXPECT_TRUE(fs::exists(package / "diskette-a/.diskette"));
    EXPECT_TRUE(fs::is_empty(installed.start.path()));
}

// The answer goes to a full device or a closed descriptor: the command says so on
// standard error and ends with a status that is not 0.
TEST(InstalledInputs, HelpAndVersionThatCannotBeWrittenFail) {
    InstalledPackage installed;
    const std::vector<std::string> programs = {
        installed.command("tarnwick"), installed.command("vorminex"), TARNWICK_BIN_DIR "/tarnwick",
        TARNWICK_BIN_DIR "/vorminex",  TARNWICK_BIN_DIR "/menu",      TARNWICK_BIN_DIR "/format"};
    for (const std::string& program : programs) {
        for (const char* option : {"--help", "--version"}) {
            for (const char* output : {">/dev/full", ">&-"}) {
                SCOPED_TRACE(program + " " + option + " " + output);
                const PlainRun run = run_without_terminal(
                    "/bin/sh", {"-c", std::string("exec \"$0\" \"$1\" ") + output, program, option},
                    installed.options().env);
                EXPECT_TRUE(run.status.exited && run.status.code != 0) << to_string(run.status);
                EXPECT_NE(run.standard_error, "") << "no word of the failure";
            }
        }
    }
    EXPECT_FALSE(fs::exists(installed.home.path() / ".local"));
}

}  // namespace
