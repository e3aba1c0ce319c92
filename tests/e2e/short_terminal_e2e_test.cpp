// The walk through every program on a terminal of 80x24, where most terminals open,
// beside the same walk on 80x25: the title with its status row, the systems menu, and
// each disk command with its questions and answers. At every step the shorter terminal
// shows every row the taller one shows, in order, with the same text; only a listing that
// has scrolled gives up its first row, as a terminal that scrolled would.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pty_session.hpp"
#include "temp_dir.hpp"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// The rows that show anything. The bytes free on the disk change from one moment to the
// next, on a machine where anything else runs: they are left out.
std::vector<std::string> rows_in_use(const PtySession& session) {
    std::vector<std::string> rows;
    for (int r = 1; r <= session.term().rows(); ++r) {
        std::string text = session.row_text(r);
        if (const auto free = text.find(" File(s)  "); free != std::string::npos)
            text.resize(free + 8);
        if (!text.empty()) rows.push_back(text);
    }
    return rows;
}

struct Step {
    const char* keys;
    const char* shown;      // on the screen once the keys are taken
    bool scrolled = false;  // a listing that has scrolled
};

TEST(ShortTerminal, EveryScreenOfTheWalkShowsItsRowsAt80x24) {
    TempDir package;
    TempDir drive_b;
    for (const char* program : {"tarnwick", "vorminex", "menu"})
        fs::create_symlink(std::string(TARNWICK_BIN_DIR "/") + program,
                           package.path() / (std::string(program) + ".exe"));
    package.write("status.dat", "1\n0\n0\n0\n0\n0\n0\n0\n5\n");
    for (int i = 0; i < 300; ++i)
        drive_b.write("F" + std::to_string(1000 + i) + ".WKS", "");

    const Step walk[] = {
        {"", "Press any key to continue."},
        {" ", "Choose a program"},
        {"d", "Q  - Quit - Load systems menu"},
        {"e", "File name:"},
        {"x\r", "Is this correct? (y or n)"},
        {"y", "Is disk drive ready (Y/N)?"},
        {"y", "File not found."},
        {" ", "Q  - Quit - Load systems menu"},
        {"r", "Old file name:"},
        {"a\r", "New file name:"},
        {"b\r", "Is this correct (Y/N)?"},
        {"y", "Old name            New name"},
        {"n", "Q  - Quit - Load systems menu"},
        {"d", "Drive/Path to use"},
        {"\r", "Search mask"},
        {"\r", "Is disk drive ready (Y/N)?"},
        {"y", "Press any key to continue"},
        {" ", "Q  - Quit - Load systems menu"},
        {"dB:\r\r", "Is disk drive ready (Y/N)?"},
        {"y", "300 File(s)", true},
        {" ", "Q  - Quit - Load systems menu"},
        {"f", "Drive letter"},
        {"\r", "Is disk drive ready (Y/N)?"},
        {"n", "Q  - Quit - Load systems menu"},
        {"q", "Load - Menu"},
        {"y", "Choose a program"},
    };

    std::unique_ptr<PtySession> sessions[2];
    for (int i = 0; i < 2; ++i) {
        PtyOptions options;
        options.rows = i == 0 ? 25 : 24;
        options.cwd = package.str();
        options.env = {{"TARNWICK_DRIVE_B", drive_b.str()}};
        sessions[i] = std::make_unique<PtySession>(package.str() + "/tarnwick.exe", options);
    }
    PtySession& tall = *sessions[0];
    PtySession& short_one = *sessions[1];
    for (const Step& step : walk) {
        SCOPED_TRACE(std::string("after \"") + step.keys + "\", showing \"" + step.shown + "\"");
        for (auto& session : sessions) {
            session->send(step.keys);
            ASSERT_TRUE(session->wait_for_text(step.shown)) << session->screen_text();
            ASSERT_TRUE(session->settle(60ms));
        }
        std::vector<std::string> want = rows_in_use(tall);
        if (step.scrolled) want.erase(want.begin());
        EXPECT_EQ(rows_in_use(short_one), want) << short_one.screen_text();
    }
}

}  // namespace
