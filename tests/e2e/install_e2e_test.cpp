// The package as a user gets it: installed into a prefix of its own, the commands started
// from an unrelated directory with a home of their own, in a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fat_image.hpp"
#include "installed_package.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"
#include "widest_line.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// One install of the build tree, in a temporary prefix, in a 40-column terminal.
struct Installed : InstalledPackage {
    // Hides the base's function of the same name behind its result, worked out once while the
    // object is built. It is a path and no promise: several tests use it before the directory
    // exists.
    fs::path package = InstalledPackage::package();

    // Hides the base's options() and narrows the screen to 40 columns on a copy, so a test that
    // wants 80 changes its own copy without touching other sessions.
    PtyOptions options() const {
        PtyOptions o = InstalledPackage::options();
        o.columns = 40;
        return o;
    }
    PtyOptions::Env plain_env() const { return options().env; }
    bool start_untouched() const { return fs::is_empty(start.path()); }
};

// Takes a session that is at the disk menu, or about to show it, out through the systems menu
// until the process ends, so no keys can follow it. ASSERT_ leaves this function alone: after a
// failed wait the caller still carries on with its next line.
void walk_to_the_shell(PtySession& session) {
    ASSERT_TRUE(session.wait_for_text("Disk Command Menu")) << session.screen_text();
    session.send("q");
    // Quitting the disk menu does not end the program: q brings the drive question, y answers it
    // and opens the systems menu, and x there ends with status 0. Each key waits for its screen,
    // so a failure shows which step stopped.
    ASSERT_TRUE(session.wait_for_text("Is disk drive ready")) << session.screen_text();
    session.send("y");
    ASSERT_TRUE(session.wait_for_text("Choose a program")) << session.screen_text();
    session.send("x");
    EXPECT_EQ(session.wait_exit(), exited_with(0));
}

TEST(InstalledCommands, WalkFromAnyDirWritingNothingThere) {
    Installed installed;
    {
        // The inner block ends this session before status.dat is removed, so the second start
        // below finds a directory that the first session is done with.
        PtySession session(installed.command("tarnwick"), installed.options());
        ASSERT_TRUE(session.wait_for_text("Press any key to continue.")) << session.screen_text();
        // The sample status file the new package directory was given.
        EXPECT_TRUE(session.row_text(25).ends_with("TS              Ed 5"))
            << session.screen_text();
        // Space serves as the any key and leads to the systems menu; d starts the disk commands
        // from there, so walk_to_the_shell passes the systems menu a second time on its way out.
        session.send(" ");
        ASSERT_TRUE(session.wait_for_text("Choose a program")) << session.screen_text();
        session.send("d");
        walk_to_the_shell(session);
    }
    // Removed by the user, it stays removed.
    fs::remove(installed.package / "status.dat");
    {
        PtySession session(installed.command("vorminex"), installed.options());
        walk_to_the_shell(session);
    }
    EXPECT_TRUE(installed.start_untouched());

    // read_symlink gives the link's stored text without resolving it, so the expected path must
    // have the form the links are written in: absolute, with symbolic links in the temporary path
    // resolved. canonical also throws if the directory is not there.
    const fs::path programs = fs::canonical(installed.prefix / "libexec/tarnwick");
    for (const char* program : {"tarnwick", "vorminex", "menu"})
        EXPECT_EQ(fs::read_symlink(installed.package / (std::string(program) + ".exe")),
                  programs / program);
    EXPECT_TRUE(fs::is_regular_file(installed.package / "diskette-a/.diskette"));
    EXPECT_TRUE(fs::is_regular_file(installed.package / "diskette-b/.diskette"));
    EXPECT_FALSE(fs::exists(installed.package / "status.dat"));
}

TEST(InstalledCommands, DisketteIsDriveAUnlessUserMapsIt) {
    // The user's own B: by a variable, then by an option: either way no diskette-b is made.
    for (const bool by_option : {false, true}) {
        SCOPED_TRACE(by_option ? "--drive-b" : "TARNWICK_DRIVE_B");
        // A fresh install for each way: a diskette-b left by one pass would spoil the check at the
        // end of the other. The install and own_b are declared before the session, so they are
        // destroyed after it.
        Installed installed;
        TempDir own_b;
        own_b.write("SALES.WKS", "Q1,1200\n");
        PtyOptions options = installed.options();
        options.columns = 80;
        if (by_option)
            options.args = {"--drive-b", own_b.str()};
        else
            options.env.push_back({"TARNWICK_DRIVE_B", own_b.str()});
        PtySession session(installed.command("vorminex"), options);
        ASSERT_TRUE(session.wait_for_text("Disk Command Menu")) << session.screen_text();
        // Typed ahead in one go: d for the directory, B: as its drive, two returns through the
        // prompts, and y for the drive question that follows. The wait is for a file name that the
        // test put in own_b and nowhere else.
        session.send("dB:\r\ry");
        ASSERT_TRUE(session.wait_for_text("SALES.WKS")) << session.screen_text();
        // The program the systems menu starts next sees the same B:.
        session.send(" q");
        ASSERT_TRUE(session.wait_for_text("Is disk drive ready")) << session.screen_text();
        session.send("y");
        ASSERT_TRUE(session.wait_for_text("Choose a program")) << session.screen_text();
        session.send("d");
        ASSERT_TRUE(session.wait_for_text("Disk Command Menu")) << session.screen_text();
        session.send("dB:\r\ry");
        ASSERT_TRUE(session.wait_for_text("SALES.WKS")) << session.screen_text();
        session.send(" ");
        walk_to_the_shell(session);
        // diskette-a shows that the package directory was set up in this run, so the missing
        // diskette-b is due to the mapping and not to a setup that stopped early.
        EXPECT_TRUE(fs::exists(installed.package / "diskette-a"));
        EXPECT_FALSE(fs::exists(installed.package / "diskette-b"));
    }
}

// The lasting mapping: the package directory's diskette-a a link to an image of the
// user's, which the menu, the format command and the program after it all see as A:.
TEST(InstalledCommands, ADisketteLinkToAnImageIsDriveA) {
    Installed installed;
    // This start is made for its side effect, the package directory; its result is not looked at.
    // The diskette-a folder it makes must go before the link can be created, as create_symlink
    // fails on a name that is taken.
    run_without_terminal(installed.command("tarnwick"), installed.plain_env());
    fs::remove_all(installed.package / "diskette-a");
    TempDir images;
    const FatImage image(images.path() / "work.img");
    image.put("BUDGET.WKS", "Rent,450\r\n");
    fs::create_symlink(image.path(), installed.package / "diskette-a");

    const PlainRun drives =
        run_without_terminal(installed.command("vorminex"), {"--drives"}, installed.plain_env());
    // The listing gives the image's own path, not the link's, and in brackets the name that led to
    // it. 1474560 bytes is 1440 times 1024, the size of a 3.5-inch high-density diskette.
    EXPECT_NE(
        drives.standard_output.find("A: image, 1474560 bytes: " + image.str() + " (diskette-a)\n"),
        std::string::npos)
        << drives.output;
    PtyOptions options = installed.options();
    options.columns = 80;
    PtySession session(installed.command("vorminex"), options);
    ASSERT_TRUE(session.wait_for_text("Disk Command Menu")) << session.screen_text();
    session.send("dA:\r\ry");
    ASSERT_TRUE(session.wait_for_text("BUDGET.WKS")) << session.screen_text();
    session.send(" ");
    walk_to_the_shell(session);
    EXPECT_TRUE(fs::is_symlink(installed.package / "diskette-a"));
}

TEST(InstalledCommands, AMovedPrefixRenewsTheLinks) {
    Installed installed;
    // A first run makes the package directory; the user adds a file of their own.
    run_without_terminal(installed.command("tarnwick"), installed.plain_env());
    ASSERT_TRUE(fs::exists(installed.package / "menu.exe"));
    std::ofstream(installed.package / "BUDGET.WKS") << "Rent,450\n";
    const fs::path moved = installed.root.path() / "moved";
    // Moved, not copied: the old path is gone, so the links in the package directory point at
    // nothing until a start writes them again.
    fs::rename(installed.prefix, moved);

    PtySession session((moved / "bin/vorminex").string(), installed.options());
    walk_to_the_shell(session);
    EXPECT_EQ(fs::read_symlink(installed.package / "menu.exe"),
              fs::canonical(moved / "libexec/tarnwick/menu"));
    std::ifstream budget(installed.package / "BUDGET.WKS");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(budget), {}), "Rent,450\n");
}

TEST(InstalledCommands, ArgumentsGoToTheProgramAndMakeNothing) {
    // One install serves both commands and their four runs apiece. None of the eight may create
    // the package directory: the last line checks that, and the --drives answers rely on it, as
    // they expect the directory not to exist yet.
    Installed installed;
    for (const std::string command : {"tarnwick", "vorminex"}) {
        SCOPED_TRACE(command);
        const PlainRun version = run_without_terminal(installed.command(command.c_str()),
                                                      {"--version"}, installed.plain_env());
        EXPECT_EQ(version.status, exited_with(0)) << version.output;
        EXPECT_EQ(version.standard_output, command + " 1.00\n");
        const PlainRun help = run_without_terminal(installed.command(command.c_str()), {"--help"},
                                                   installed.plain_env());
        EXPECT_EQ(help.status, exited_with(0)) << help.output;
        EXPECT_NE(help.standard_output.find("~/.local/share/tarnwick"), std::string::npos)
            << help.standard_output;
        EXPECT_LE(widest_line(help.standard_output), 79u) << help.standard_output;
        const PlainRun wrong = run_without_terminal(installed.command(command.c_str()),
                                                    {"--no-such"}, installed.plain_env());
        EXPECT_EQ(wrong.status, exited_with(2)) << wrong.output;
        EXPECT_TRUE(wrong.standard_error.starts_with(command + ": unknown option '--no-such'\n"))
            << wrong.output;
        // Where the drives would be, before the package directory is there.
        const PlainRun drives = run_without_terminal(installed.command(command.c_str()),
                                                     {"--drives"}, installed.plain_env());
        EXPECT_EQ(drives.status, exited_with(0)) << drives.output;
        EXPECT_NE(drives.standard_output.find("C: folder, does not exist (the next start makes "
                                              "it): " +
                                              installed.package.string() + "\n"),
                  std::string::npos)
            << drives.output;
        // The diskettes the first start makes are named as the drives they will be.
        for (const std::string letter : {"a", "b"})
            EXPECT_NE(
                drives.standard_output.find("does not exist (the next start makes it): " +
                                            (installed.package / ("diskette-" + letter)).string() +
                                            " (diskette-" + letter + ")\n"),
                std::string::npos)
                << drives.output;
        EXPECT_TRUE(drives.standard_output.starts_with("A: ")) << drives.output;
    }
    EXPECT_FALSE(fs::exists(installed.home.path() / ".local"));
}

// A package directory another could write to is refused as ssh refuses such a ~/.ssh:
// nothing is made in it and no program of it runs.
TEST(InstalledCommands, APackageDirectoryNotTheUsersOwnIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    struct Case {
        const char* name;
        // Spoils the home directory `home` whose package directory is `package`.
        void (*spoil)(const fs::path& home, const fs::path& package);
        const char* says;
    };
    // The first two cases spoil the package directory itself, the last two its parent with the
    // directory still missing, so just the first two have a place to plant a program in. The
    // lambdas capture nothing, which lets them convert to the plain function pointer.
    const Case cases[] = {
        {"AnotherUsersPackageDirectory",
         [](const fs::path&, const fs::path& package) {
             fs::create_directories(package);
             ASSERT_EQ(::chown(package.c_str(), 4242, 4242), 0);
         },
         "is not yours"},
        {"WritableByOthers",
         [](const fs::path&, const fs::path& package) {
             fs::create_directories(package);
             // Set in a step of its own, because the umask can take write permission bits off a
             // directory as it is created.
             ASSERT_EQ(::chmod(package.c_str(), 0777), 0);
         },
         "is writable by others"},
        {"AParentOfAnotherUser",
         [](const fs::path& home, const fs::path&) {
             fs::create_directories(home / ".local/share");
             ASSERT_EQ(::chown((home / ".local/share").c_str(), 4242, 4242), 0);
         },
         "is writable by others or not yours"},
        {"AParentWritableByOthers",
         [](const fs::path& home, const fs::path&) {
             fs::create_directories(home / ".local/share");
             ASSERT_EQ(::chmod((home / ".local/share").c_str(), 0777), 0);
         },
         "is writable by others or not yours"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installed installed;
        c.spoil(installed.home.path(), installed.package);
        // A systems menu planted there never runs.
        const fs::path planted = installed.home.path() / "planted";
        // Root can still write here after the chown. The script must be executable, or its not
        // running would prove nothing; the stream is a temporary, closed at the end of its
        // statement, before the start below could run the file.
        if (fs::exists(installed.package)) {
            std::ofstream(installed.package / "menu.exe")
                << "#!/bin/sh\ntouch '" << planted.string() << "'\n";
            fs::permissions(installed.package / "menu.exe", fs::perms::owner_all);
        }
        const PlainRun run =
            run_without_terminal(installed.command("tarnwick"), installed.plain_env());
        EXPECT_EQ(run.status, exited_with(1)) << run.output;
        EXPECT_NE(run.standard_error.find(c.says), std::string::npos) << run.output;
        // --drives says so before, and promises no diskette the start would not make.
        const PlainRun drives = run_without_terminal(installed.command("tarnwick"), {"--drives"},
                                                     installed.plain_env());
        // The first line of the refusal without the program's name: "tarnwick: REASON" is cut
        // after its first space and leaves "REASON". --drives must give that same reason, word for
        // word, in its brackets.
        const std::string why = run.standard_error.substr(0, run.standard_error.find('\n'));
        EXPECT_NE(drives.standard_output.find("(the start fails: " + why.substr(why.find(' ') + 1) +
                                              "): " + installed.package.string() + "\n"),
                  std::string::npos)
            << drives.output;
        EXPECT_EQ(drives.standard_output.find("the next start makes it"), std::string::npos)
            << drives.output;
        EXPECT_FALSE(fs::exists(installed.package / "tarnwick.exe"));
        EXPECT_FALSE(fs::exists(installed.package / "diskette-a"));
        EXPECT_FALSE(fs::exists(planted));
    }
}

// A path in a refusal is shown with what a terminal would act on as '?'.
TEST(InstalledCommands, PathsInRefusalsArePrintable) {
    Installed installed;
    // Escape followed by [2J is the terminal sequence that clears the screen; printed raw, it
    // would wipe the message that holds it.
    const fs::path hostile = installed.home.path() / "data\x1b[2J";
    fs::create_directories(hostile);
    // Writable by others, so the start is refused and has to print this path.
    ASSERT_EQ(::chmod(hostile.c_str(), 0777), 0);
    PtyOptions::Env env = installed.plain_env();
    env.push_back({"XDG_DATA_HOME", hostile.string()});
    const PlainRun run = run_without_terminal(installed.command("vorminex"), env);
    EXPECT_EQ(run.status, exited_with(1)) << run.output;
    EXPECT_EQ(run.standard_error.find('\x1b'), std::string::npos) << run.standard_error;
    // Just the escape byte is replaced; "[2J" stays as plain text, so the path can still be
    // recognised.
    EXPECT_NE(run.standard_error.find("data?[2J"), std::string::npos) << run.standard_error;
}

}  // namespace
