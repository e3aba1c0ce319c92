// The package as a user gets it: installed into a prefix of its own, the commands started
// from an unrelated directory with a home of their own, in a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// One install of the build tree, in a temporary prefix.
struct Installed {
    TempDir root;
    fs::path prefix = root.path() / "prefix";
    TempDir home;
    TempDir start;  // where the user is when typing the command
    fs::path package = home.path() / ".local/share/tarnwick";

    Installed() {
        const std::string command = std::string(CMAKE_COMMAND) + " --install '" +
                                    TARNWICK_BUILD_DIR + "' --prefix '" + prefix.string() +
                                    "' >/dev/null";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    }
    std::string command(const char* name) const { return (prefix / "bin" / name).string(); }
    PtyOptions options() const {
        PtyOptions o;
        o.columns = 40;
        o.cwd = start.str();
        o.env = {{"HOME", home.str()},
                 {"XDG_DATA_HOME", std::nullopt},
                 {"TARNWICK_DRIVE_A", std::nullopt},
                 {"TARNWICK_DRIVE_B", std::nullopt}};
        return o;
    }
    PtyOptions::Env plain_env() const { return options().env; }
    bool start_untouched() const { return fs::is_empty(start.path()); }
};

void walk_to_the_shell(PtySession& session) {
    ASSERT_TRUE(session.wait_for_text("Disk Command Menu")) << session.screen_text();
    session.send("q");
    ASSERT_TRUE(session.wait_for_text("Is disk drive ready")) << session.screen_text();
    session.send("y");
    ASSERT_TRUE(session.wait_for_text("Choose a program")) << session.screen_text();
    session.send("x");
    EXPECT_EQ(session.wait_exit(), exited_with(0));
}

TEST(InstalledCommands, WalkFromAnyDirWritingNothingThere) {
    Installed installed;
    {
        PtySession session(installed.command("tarnwick"), installed.options());
        ASSERT_TRUE(session.wait_for_text("Press any key to continue.")) << session.screen_text();
        session.send(" ");
        ASSERT_TRUE(session.wait_for_text("Choose a program")) << session.screen_text();
        session.send("d");
        walk_to_the_shell(session);
    }
    {
        PtySession session(installed.command("vorminex"), installed.options());
        walk_to_the_shell(session);
    }
    EXPECT_TRUE(installed.start_untouched());

    const fs::path programs = fs::canonical(installed.prefix / "libexec/tarnwick");
    for (const char* program : {"tarnwick", "vorminex", "menu"})
        EXPECT_EQ(fs::read_symlink(installed.package / (std::string(program) + ".exe")),
                  programs / program);
    EXPECT_TRUE(fs::is_regular_file(installed.package / "diskette-a/.diskette"));
    EXPECT_TRUE(fs::is_regular_file(installed.package / "diskette-b/.diskette"));
    EXPECT_FALSE(fs::exists(installed.package / "status.dat"));
}

TEST(InstalledCommands, DisketteIsDriveAUnlessUserMapsIt) {
    Installed installed;
    TempDir own_b;
    own_b.write("SALES.WKS", "Q1,1200\n");
    PtyOptions options = installed.options();
    options.columns = 80;
    options.env.push_back({"TARNWICK_DRIVE_B", own_b.str()});
    PtySession session(installed.command("vorminex"), options);
    ASSERT_TRUE(session.wait_for_text("Disk Command Menu")) << session.screen_text();
    session.send("dB:\r\ry");
    ASSERT_TRUE(session.wait_for_text("SALES.WKS")) << session.screen_text();
    session.send(" ");
    walk_to_the_shell(session);
    EXPECT_TRUE(fs::exists(installed.package / "diskette-a"));
    EXPECT_FALSE(fs::exists(installed.package / "diskette-b"));
}

TEST(InstalledCommands, AMovedPrefixRenewsTheLinks) {
    Installed installed;
    // A first run makes the package directory; the user adds a file of their own.
    run_without_terminal(installed.command("tarnwick"), installed.plain_env());
    ASSERT_TRUE(fs::exists(installed.package / "menu.exe"));
    std::ofstream(installed.package / "BUDGET.WKS") << "Rent,450\n";
    const fs::path moved = installed.root.path() / "moved";
    fs::rename(installed.prefix, moved);

    PtySession session((moved / "bin/vorminex").string(), installed.options());
    walk_to_the_shell(session);
    EXPECT_EQ(fs::read_symlink(installed.package / "menu.exe"),
              fs::canonical(moved / "libexec/tarnwick/menu"));
    std::ifstream budget(installed.package / "BUDGET.WKS");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(budget), {}), "Rent,450\n");
}

TEST(InstalledCommands, ArgumentsGoToTheProgramAndMakeNothing) {
    Installed installed;
    for (const std::string command : {"tarnwick", "vorminex"}) {
        const PlainRun version = run_without_terminal(installed.command(command.c_str()),
                                                      {"--version"}, installed.plain_env());
        EXPECT_EQ(version.status, exited_with(0)) << version.output;
        EXPECT_EQ(version.standard_output, command + " 1.00\n");
        const PlainRun wrong = run_without_terminal(installed.command(command.c_str()),
                                                    {"--no-such"}, installed.plain_env());
        EXPECT_EQ(wrong.status, exited_with(2)) << wrong.output;
        EXPECT_TRUE(wrong.standard_error.starts_with("usage: " + command)) << wrong.output;
    }
    EXPECT_FALSE(fs::exists(installed.home.path() / ".local"));
}

}  // namespace
