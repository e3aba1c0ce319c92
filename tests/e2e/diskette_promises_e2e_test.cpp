// What a change to a diskette image promises, end to end: it is on the device (flushed)
// before the command is over; a drive that is a FIFO or a device with nothing behind it
// says so and never hangs; a name outside ASCII is listed, erased and renamed as itself;
// and no tool the program started is left unreaped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disk_menu.hpp"
#include "fat_image.hpp"
#include "processes.hpp"
#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

const std::string vorminex = TARNWICK_BIN_DIR "/vorminex";
constexpr const char* ready_question = "Is disk drive ready (Y/N)?";

// A package directory with drive A: a FAT image holding REPORT.WKS and NOTES.TXT.
struct ImageDrive {
    TempDir package;
    fs::path path = package.path() / "a.img";
    FatImage image{path};
    ImageDrive() {
        image.put("REPORT.WKS", "report");
        image.put("NOTES.TXT", "notes");
    }
    PtyOptions options(const std::string& drive_a) const {
        PtyOptions o;
        o.cwd = package.str();
        o.env = {{"TARNWICK_DRIVE_A", drive_a}};
        return o;
    }
    PtyOptions options() const { return options(path.string()); }
};

// The keys of a change, from the menu to the disk question.
struct Change {
    const char* name;
    std::string keys;
    std::set<std::string> after;
};

const Change changes[] = {
    {"erase", "eA:REPORT.WKS\ry", {"NOTES.TXT"}},
    {"rename", "rA:REPORT.WKS\rA:SALES.WKS\ry", {"NOTES.TXT", "SALES.WKS"}},
    {"change of case", "rA:REPORT.WKS\rA:Report.wks\ry", {"NOTES.TXT", "Report.wks"}},
};

// Types `keys` up to the disk question, answers it, and waits for `shown`: what the
// command shows when it is done, drawn after the question.
::testing::AssertionResult run_command(PtySession& session, const std::string& keys,
                                       const std::string& shown) {
    session.send(keys);
    if (!session.wait_for_text(ready_question))
        return ::testing::AssertionFailure() << "no disk question: " << session.screen_text();
    session.send("y");
    if (!session.wait_for_text(shown) || !session.settle())
        return ::testing::AssertionFailure() << "not shown: " << shown << "\n"
                                             << session.screen_text();
    return ::testing::AssertionSuccess();
}

constexpr const char* menu_line = "Q  - Quit - Load systems menu";

// The calls of process `pid` in an strace log written with -f.
std::vector<std::string> calls_of(const std::string& log, pid_t pid) {
    std::vector<std::string> calls;
    std::istringstream lines(log);
    // Each line starts with the pid, padded with blanks to a width of its own.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        pid_t of = 0;
        std::string call;
        if (fields >> of && of == pid && std::getline(fields >> std::ws, call))
            calls.push_back(call);
    }
    return calls;
}

TEST(DisketteChanges, AreFlushedToTheDeviceBeforeTheCommandEnds) {
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed: the flush cannot be seen";
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ImageDrive drive;
        const std::string log = (drive.package.path() / "calls").string();
        PtyOptions options = drive.options();
        options.args = {"-f", "-qq",         "-e",    "trace=fsync,fdatasync,sync,syncfs,write",
                        "-e", "signal=none", "-s",    "0",
                        "-o", log,           vorminex};
        PtySession session("/usr/bin/strace", options);
        ASSERT_TRUE(at_menu(session)) << session.screen_text();
        const auto program = running(descendants(session.pid()), vorminex);
        ASSERT_TRUE(program);
        ASSERT_TRUE(run_command(session, change.keys, menu_line));
        EXPECT_EQ(FatImage::existing(drive.path).names(), change.after);
        // The program's calls so far (strace writes each line as the call returns): a
        // flush that succeeded, then the frame that showed the menu again.
        std::ifstream in(log);
        const std::string calls((std::istreambuf_iterator<char>(in)), {});
        const std::vector<std::string> mine = calls_of(calls, *program);
        std::size_t last_flush = mine.size();
        for (std::size_t i = 0; i < mine.size(); ++i)
            if ((mine[i].starts_with("fsync(") || mine[i].starts_with("fdatasync(")) &&
                mine[i].ends_with("= 0"))
                last_flush = i;
        ASSERT_LT(last_flush, mine.size()) << "no flush in:\n" << calls;
        bool written_after = false;
        for (std::size_t i = last_flush + 1; i < mine.size(); ++i)
            written_after = written_after || mine[i].starts_with("write(");
        EXPECT_TRUE(written_after) << "the menu came before the flush:\n" << calls;
    }
}

// Drive A: as set when the program starts, and what is there when a command runs.
TEST(DisketteDrives, AFifoOrADeviceWithNothingBehindItNeverHangs) {
    ImageDrive drive;
    const fs::path fifo = drive.package.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Major 2 is the diskette drive's; no such driver answers here.
    const fs::path no_drive = drive.package.path() / "fd0";
    const bool have_device = ::mknod(no_drive.c_str(), S_IFBLK | 0600, ::makedev(2, 0)) == 0;
    enum class Then { as_set, fifo_instead, gone };
    const struct {
        const char* name;
        fs::path drive;  // TARNWICK_DRIVE_A
        Then then;
        const char* message;
    } cases[] = {
        {"a FIFO", fifo, Then::as_set, "Invalid drive or not connected."},
        {"a FIFO in the image's place", drive.path, Then::fifo_instead,
         "No disk inserted, or drive door open."},
        {"the image gone", drive.path, Then::gone, "No disk inserted, or drive door open."},
        {"a device with no drive", no_drive, Then::as_set, "No disk inserted, or drive door open."},
    };
    const fs::path kept = drive.package.path() / "kept.img";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.drive == no_drive && !have_device) {
            std::printf("note: no block device can be made here; \"%s\" not run\n", c.name);
            continue;
        }
        PtySession session(vorminex, drive.options(c.drive.string()));
        ASSERT_TRUE(at_menu(session)) << session.screen_text();
        if (c.then != Then::as_set) fs::rename(drive.path, kept);
        if (c.then == Then::fifo_instead) {
            ASSERT_EQ(::mkfifo(drive.path.c_str(), 0600), 0);
        }
        // A listing, an erase and a rename each say so and come back to the menu.
        for (const std::string keys : {"dA:\r\r", "eA:REPORT.WKS\ry", "rA:REPORT.WKS\rA:X\ry"}) {
            SCOPED_TRACE(keys);
            ASSERT_TRUE(run_command(session, keys, c.message));
            session.send("k");
            ASSERT_TRUE(at_menu(session)) << session.screen_text();
        }
        if (c.then != Then::as_set) {
            fs::remove(drive.path);
            fs::rename(kept, drive.path);
        }
    }
    EXPECT_EQ(drive.image.names(), (std::set<std::string>{"NOTES.TXT", "REPORT.WKS"}));
}

// The name on the row of a listing that holds `other`, beside it.
std::string listed_beside(const PtySession& session, const std::string& other) {
    for (int row = 1; row <= 25; ++row) {
        std::istringstream words(session.row_text(row));
        std::vector<std::string> names;
        for (std::string word; words >> word;)
            names.push_back(word);
        if (names.size() == 2 && (names[0] == other || names[1] == other))
            return names[0] == other ? names[1] : names[0];
    }
    return "";
}

TEST(DisketteNamesEndToEnd, ANameOutsideAsciiIsListedAndTypedBackAsItself) {
    const struct {
        const char* name;
        const char* command;  // before the listed name
        const char* then;     // after it, to the disk question
        std::set<std::string> after;
    } cases[] = {
        {"erased", "eA:", "\ry", {"PLAIN.TXT"}},
        {"renamed", "rA:", "\rA:NEW.TXT\ry", {"NEW.TXT", "PLAIN.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir package;
        const fs::path path = package.path() / "a.img";
        FatImage image(path);
        image.put("über.txt", "umlaut");
        image.put("PLAIN.TXT", "plain");
        PtyOptions options;
        options.cwd = package.str();
        options.env = {{"TARNWICK_DRIVE_A", path.string()}};
        PtySession session(vorminex, options);
        ASSERT_TRUE(at_menu(session)) << session.screen_text();
        ASSERT_TRUE(run_command(session, "dA:\r\r", "2 File(s)"));
        const std::string shown = listed_beside(session, "PLAIN.TXT");
        ASSERT_FALSE(shown.empty()) << session.screen_text();
        EXPECT_EQ(shown.find('?'), std::string::npos) << "every letter has a form: " << shown;
        session.send("k");
        ASSERT_TRUE(at_menu(session)) << session.screen_text();
        // The name field takes no code from 128 to 160 (ü is 129, Ü 154): typed back, such
        // a name loses those letters, and what is left must name nothing else.
        if (shown.find("ü") != std::string::npos || shown.find("Ü") != std::string::npos) {
            ASSERT_TRUE(run_command(session, c.command + shown + c.then, "File not found."))
                << shown;
            EXPECT_EQ(image.names().size(), 2u) << shown;
            EXPECT_EQ(image.read("PLAIN.TXT"), "plain");
            continue;
        }
        // Typed back as the listing shows it, the name names that entry and no other.
        ASSERT_TRUE(run_command(session, c.command + shown + c.then, menu_line)) << shown;
        EXPECT_EQ(image.names(), c.after) << shown;
        if (c.after.contains("NEW.TXT")) {
            EXPECT_EQ(image.read("NEW.TXT"), "umlaut");
        }
        EXPECT_EQ(image.read("PLAIN.TXT"), "plain");
        std::string report;
        EXPECT_TRUE(image.clean(report)) << report;
    }
}

TEST(DisketteTools, NoneIsLeftUnreaped) {
    ImageDrive drive;
    PtySession session(vorminex, drive.options());
    ASSERT_TRUE(at_menu(session)) << session.screen_text();
    const struct {
        const char* name;
        std::string keys;  // to the disk question
        const char* shown;
        std::string then;  // to the menu again
    } commands[] = {
        {"listing", "dA:\r\r", "2 File(s)", "k"},
        {"a failed erase", "eA:NONE.TXT\ry", "File not found.", "k"},
        {"erase", "eA:REPORT.WKS\ry", menu_line, ""},
        {"change of case", "rA:NOTES.TXT\rA:Notes.txt\ry", menu_line, ""},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run_command(session, c.keys, c.shown));
        // Done and waiting for a key: every tool it started has been waited for.
        EXPECT_EQ(zombies(session.pid()), std::set<pid_t>{});
        EXPECT_EQ(children(session.pid()), std::set<pid_t>{});
        session.send(c.then);
        ASSERT_TRUE(at_menu(session)) << session.screen_text();
    }
    // The format dialogue's child, and the stand-in's own tools.
    ASSERT_TRUE(format_drive_a(session)) << session.screen_text();
    EXPECT_EQ(zombies(session.pid()), std::set<pid_t>{});
    EXPECT_EQ(children(session.pid()), std::set<pid_t>{});
}

}  // namespace
