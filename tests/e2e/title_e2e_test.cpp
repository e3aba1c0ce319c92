// The title program and the stand-in systems menu as built, in a pseudo-terminal: the
// hand-over on a key, the report when there is no systems menu, and the demo's walk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "logo.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"
#include "text/cp437.hpp"
#include "text/screen_text.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string bin_dir = TARNWICK_BIN_DIR;

// A package directory holding the named programs as NAME.exe links and a status file.
struct Package {
    TempDir dir;
    explicit Package(std::initializer_list<const char*> programs) {
        for (const char* program : programs)
            fs::create_symlink(bin_dir + "/" + program,
                               dir.path() / (std::string(program) + ".exe"));
        dir.write("status.dat", "1\n0\n0\n0\n0\n0\n0\n0\n5\n");
    }
    std::string program(const char* name) const { return (dir.path() / name).string(); }
};

PtyOptions in(const std::string& dir) {
    PtyOptions options;
    options.columns = 40;
    options.cwd = dir;
    return options;
}

TEST(TitleEndToEnd, AnyKeyHandsOverToTheSystemsMenu) {
    Package package({"tarnwick", "menu"});
    PtySession session(package.program("tarnwick.exe"), in(package.dir.str()));
    ASSERT_TRUE(session.wait_for_text("Press any key to continue.")) << session.screen_text();
    // The terminal is as wide as the screen, so its rows are the screen's rows.
    for (int r = 3; r <= 7; ++r) {
        std::string row = console::cp437_to_utf8(title::logo[r - 3]);
        while (row.back() == ' ')
            row.pop_back();
        EXPECT_EQ(session.row_text(r), row) << r;
    }
    EXPECT_EQ(session.row_text(25), " v1.00             TS              Ed 5");
    EXPECT_EQ(session.cell(3, 1).fg, 14);
    // After the status row the terminal's cursor rests where the model's does: just
    // after the label, which ends in column 39.
    EXPECT_EQ(session.term().cursor_row(), 25);
    EXPECT_EQ(session.term().cursor_column(), 40);
    session.send("q");
    ASSERT_TRUE(session.wait_for_text("Choose a program")) << session.screen_text();
    EXPECT_FALSE(session.term().contains("Press any key")) << "the menu draws a screen of its own";
    session.send("x");
    EXPECT_EQ(session.wait_exit(), exited_with(0));
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
}

// "Any key" takes the keys the PC had that terminals send as sequences or NUL.
TEST(TitleEndToEnd, EveryPcKeyIsAnyKey) {
    const std::pair<const char*, std::string> keys[] = {
        {"Shift+Tab", "\x1b[Z"},
        {"Alt+F",
         "\x1b"
         "f"},
        {"Alt+0",
         "\x1b"
         "0"},
        {"Ctrl+Space", std::string(1, '\0')},
        {"linux console Shift+F3", "\x1b[25~"},
        {"keypad 5", "\x1b[E"},
        {"rxvt Ctrl+F1", "\x1b[11^"},
        {"rxvt Ctrl+Up", "\x1bOa"},
    };
    for (const auto& [name, bytes] : keys) {
        SCOPED_TRACE(name);
        Package package({"tarnwick", "menu"});
        PtySession session(package.program("tarnwick.exe"), in(package.dir.str()));
        ASSERT_TRUE(session.wait_for_text("Press any key to continue.")) << session.screen_text();
        session.send(bytes);
        EXPECT_TRUE(session.wait_for_text("Choose a program")) << session.screen_text();
    }
}

TEST(TitleEndToEnd, WithoutASystemsMenuItEndsWithAReport) {
    Package package({"tarnwick"});
    ASSERT_TRUE(fs::remove(package.dir.path() / "status.dat"));
    PtySession session(package.program("tarnwick.exe"), in(package.dir.str()));
    ASSERT_TRUE(session.wait_for_text("Press any key to continue.")) << session.screen_text();
    // No status file here, so no status row: the cursor rests below the prompt.
    EXPECT_FALSE(session.term().contains("v1.00"));
    EXPECT_EQ(session.term().cursor_row(), 23);
    EXPECT_EQ(session.term().cursor_column(), 1);
    session.send(" ");
    EXPECT_EQ(session.wait_exit(), exited_with(1));
    EXPECT_TRUE(session.term().contains("MENU")) << session.screen_text();
    EXPECT_TRUE(session.term().contains("53")) << session.screen_text();
    EXPECT_FALSE(session.term().alt_screen());
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
}

// What `make demo` sets up, walked as the README tells a newcomer to.
TEST(TitleEndToEnd, DemoWalk) {
    TempDir dest;
    const std::string command = "'" TARNWICK_SOURCE_DIR "/scripts/make-demo' '" + bin_dir +
                                "/..' '" + dest.str() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    PtyOptions options = in((dest.path() / "demo").string());
    options.env = {{"TARNWICK_DRIVE_A", (dest.path() / "demo-drives/a.img").string()},
                   {"TARNWICK_DRIVE_B", (dest.path() / "demo-drives/b").string()}};
    PtySession session((dest.path() / "demo/tarnwick.exe").string(), options);

    const struct {
        const char* wait_for;
        const char* key;
    } steps[] = {
        {"Press any key to continue.", "\r"}, {"Choose a program", "D"}, {"Disk Command Menu", "q"},
        {"Is disk drive ready (Y/N)?", "y"},  {"Choose a program", "x"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(session.wait_for_text(step.wait_for)) << step.wait_for << "\n"
                                                          << session.screen_text();
        session.send(step.key);
    }
    EXPECT_EQ(session.wait_exit(), exited_with(0));
    EXPECT_TRUE(same_modes(session.termios_before(), session.termios_now()));
}

}  // namespace
